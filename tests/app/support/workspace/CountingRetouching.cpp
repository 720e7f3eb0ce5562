/*
 * Passes retouching calls on to the library's own port and keeps a tally of them for tests. Except
 * for the making of a compositor, each call first goes through arrive(), which numbers it within
 * its kind and may park it at a gate, and then runs the library inside a timing wrapper, its tally
 * being updated before or after. One mutex guards the tallies, the times and the holds. It is not
 * kept while a gate is waited on or the library port works, so the getters can be read from
 * another thread in the middle of a call.
 */
#include "support/workspace/CountingRetouching.h"

#include "app/workspace/services/LibraryServices.h"

namespace quessel::test {

CountingRetouching::CountingRetouching()
    : library_(makeLibraryRetouching())
{
}

// A hold must be set before the call it aims at arrives, since arrive() looks for one just once,
// at the call's start. Occurrences count from the port's construction, not from here: with two
// blends already begun, the next blend is occurrence 3.
void CountingRetouching::holdCall(CallKind kind, int occurrence, std::shared_ptr<Gate> gate)
{
    std::lock_guard lock(mutex_);
    holds_.push_back(Hold{kind, occurrence, std::move(gate)});
}

void CountingRetouching::arrive(CallKind kind)
{
    // A shared copy taken under the lock, so that the wait below needs neither the mutex nor
    // holds_, which holdCall() may grow meanwhile.
    std::shared_ptr<Gate> gate;
    {
        std::lock_guard lock(mutex_);
        // The enum's value is the slot, so started_ needs one place for each CallKind. With a hold
        // on blend 2, the first blend makes started_[1] 1 and passes; the second makes it 2 and
        // stops at the gate.
        const int occurrence = ++started_[std::size_t(kind)];
        for (const Hold& hold : holds_) {
            // The loop runs on after a match: when two holds name the same call, the one set later
            // wins.
            if (hold.kind == kind && hold.occurrence == occurrence)
                gate = hold.gate;
        }
    }
    // Waiting under the mutex would block the getters and the other calls, among them those a test
    // may need before it opens the gate.
    if (gate)
        gate->wait();
}

int CountingRetouching::modelPasses() const
{
    std::lock_guard lock(mutex_);
    return modelPasses_;
}

// Passes that overlap on different threads each add their full time, so the sum can exceed the
// time that went by.
std::chrono::duration<double> CountingRetouching::modelPassTime() const
{
    std::lock_guard lock(mutex_);
    return modelPassTime_;
}

int CountingRetouching::blends() const
{
    std::lock_guard lock(mutex_);
    return blends_;
}

int CountingRetouching::autoPositives() const
{
    std::lock_guard lock(mutex_);
    return autoPositives_;
}

std::vector<brisane::ImageWitness> CountingRetouching::mappedPositives() const
{
    std::lock_guard lock(mutex_);
    return mappedPositives_;
}

int CountingRetouching::sharpenedNegatives() const
{
    std::lock_guard lock(mutex_);
    return sharpenedNegatives_;
}

std::vector<CountingRetouching::Spots> CountingRetouching::bakes() const
{
    std::lock_guard lock(mutex_);
    return bakes_;
}

std::chrono::duration<double> CountingRetouching::otherCallTime() const
{
    std::lock_guard lock(mutex_);
    return otherCallTime_;
}

// Runs one model pass, counting it and its time also when it throws.
template <typename Pass>
auto CountingRetouching::timedPass(Pass&& pass)
{
    // The callers run arrive() first, so time spent held at a gate stays out of the measure.
    const auto start = std::chrono::steady_clock::now();
    struct Recorder {
        CountingRetouching& owner;
        std::chrono::steady_clock::time_point start;
        // Runs on return and on unwinding alike, and locks the mutex itself. A caller must
        // therefore not hold it, as one thread can't lock a std::mutex twice.
        ~Recorder()
        {
            std::lock_guard lock(owner.mutex_);
            ++owner.modelPasses_;
            owner.modelPassTime_ += std::chrono::steady_clock::now() - start;
        }
    } recorder{*this, start};
    return pass();
}

// Runs one other call, adding its time also when it throws.
template <typename Call>
auto CountingRetouching::timedCall(Call&& call)
{
    // Adds time only, unlike the recorder of timedPass(), because each caller keeps its own count.
    struct Recorder {
        CountingRetouching& owner;
        std::chrono::steady_clock::time_point start;
        ~Recorder()
        {
            std::lock_guard lock(owner.mutex_);
            owner.otherCallTime_ += std::chrono::steady_clock::now() - start;
        }
    } recorder{*this, std::chrono::steady_clock::now()};
    return call();
}

// Forwarded as it is: not numbered, held, counted or timed.
std::shared_ptr<brisane::HealCompositor> CountingRetouching::makeHealCompositor(
    std::shared_ptr<const brisane::MLTileRuntime> runtime)
{
    return library_->makeHealCompositor(std::move(runtime));
}

brisane::Image CountingRetouching::processedImage(const brisane::DenoisePass& pass, const brisane::Image& source,
                                                  const ProgressHandler& onProgress,
                                                  const brisane::CancellationToken& cancellation)
{
    // Whole images and local updates share this kind, so a hold on occurrence 2 catches the second
    // of both taken together.
    arrive(CallKind::modelPass);
    return timedPass([&] { return library_->processedImage(pass, source, onProgress, cancellation); });
}

brisane::DenoisePass::LocalUpdateResult CountingRetouching::updatedDenoisedImage(
    const brisane::DenoisePass& pass, const brisane::Image& source, const brisane::Image& previousDenoised,
    const std::vector<brisane::Rect>& dirtyRects, bool allowFullFallback, const ProgressHandler& onProgress,
    const brisane::CancellationToken& cancellation)
{
    arrive(CallKind::modelPass);
    return timedPass([&] {
        return library_->updatedDenoisedImage(pass, source, previousDenoised, dirtyRects, allowFullFallback,
                                              onProgress, cancellation);
    });
}

brisane::Image CountingRetouching::sharpenAutoPositive(const brisane::Image& negative,
                                                       const brisane::NegativeAutoAnalysis& analysis,
                                                       brisane::FilmType filmType,
                                                       const brisane::CancellationToken& cancellation)
{
    arrive(CallKind::autoPositive);
    {
        // Counted after the gate opens, so autoPositives() leaves out a call still held, and
        // before the library runs, so a call that throws is counted.
        std::lock_guard lock(mutex_);
        ++autoPositives_;
    }
    brisane::Image positive =
        timedCall([&] { return library_->sharpenAutoPositive(negative, analysis, filmType, cancellation); });
    // Reached only when the library returned a positive, so the witnesses stand in order of
    // completion and can be fewer than autoPositives().
    std::lock_guard lock(mutex_);
    mappedPositives_.push_back(positive.witness());
    return positive;
}

brisane::Image CountingRetouching::sharpenedNegative(const brisane::Image& negative, const brisane::Image& sharpened,
                                                     double amount, brisane::DenoisePass::BlendMode mode,
                                                     const brisane::NegativeAutoAnalysis& analysis,
                                                     brisane::FilmType filmType,
                                                     const brisane::CancellationToken& cancellation)
{
    arrive(CallKind::sharpenedNegative);
    {
        std::lock_guard lock(mutex_);
        ++sharpenedNegatives_;
    }
    return timedCall([&] {
        return library_->sharpenedNegative(negative, sharpened, amount, mode, analysis, filmType, cancellation);
    });
}

brisane::Image CountingRetouching::blended(const brisane::Image& original, const brisane::Image& processed,
                                           double amount, brisane::DenoisePass::BlendMode mode,
                                           const brisane::CancellationToken& cancellation)
{
    arrive(CallKind::blend);
    {
        std::lock_guard lock(mutex_);
        ++blends_;
    }
    return timedCall([&] { return library_->blended(original, processed, amount, mode, cancellation); });
}

brisane::Image CountingRetouching::bakeHealedSource(const brisane::HealCompositor& compositor,
                                                    const brisane::Image& source, const Spots& spots,
                                                    const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                                    std::optional<brisane::FilmType> filmType,
                                                    const brisane::CancellationToken& cancellation)
{
    arrive(CallKind::bake);
    {
        std::lock_guard lock(mutex_);
        // The spots are copied before the bake runs, so a bake that throws still shows in bakes().
        bakes_.push_back(spots);
    }
    return timedCall([&] { return library_->bakeHealedSource(compositor, source, spots, analysis, filmType, cancellation); });
}

}  // namespace quessel::test
