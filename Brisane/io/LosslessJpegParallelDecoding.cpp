#include "Brisane/io/LosslessJpegParallelDecoding.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Brisane/io/LosslessJpegDifferences.h"

namespace brisane {

namespace {

// The bits of unstuffed data from any bit on, most significant first, zeros after its end: the
// window holds at least 32 of them once filled.
class UnstuffedBits {
public:
    UnstuffedBits(const UnstuffedScanData& data, std::uint64_t bit) : data_(data.bytes.data()), bytes_(data.dataBytes)
    {
        next_ = static_cast<std::size_t>(bit / 8);
        fill();
        skip(static_cast<int>(bit % 8));
    }
    std::uint64_t position() const { return std::uint64_t(next_) * 8 - static_cast<std::uint64_t>(held_); }
    std::uint64_t window()
    {
        if (held_ < 32)
            fill();
        return window_;
    }
    void skip(int count)
    {
        window_ <<= count;
        held_ -= count;
    }

private:
    void fill()
    {
        // Past the data and its 16 zero bytes every byte is zero: the window already holds them.
        if (next_ <= bytes_ + 8) {
            std::uint64_t next = 0;
            std::memcpy(&next, data_ + next_, 8);
            window_ |= __builtin_bswap64(next) >> held_;
        }
        next_ += static_cast<std::size_t>((63 - held_) >> 3);
        held_ |= 56;
    }

    const std::uint8_t* data_;
    std::size_t bytes_;
    std::size_t next_ = 0;
    std::uint64_t window_ = 0;
    int held_ = 0;
};

// How many of a chunk's first codes keep their starting bit, for finding where the true decoding
// falls into step: codes of a few bits fall into step within some tens of codes.
constexpr std::size_t recordedStarts = 1024;

// The differences decoded from `from` until `until` bits, or until a code no table entry
// describes or one that would reach past the data (`stopped`), or until the differences all runs
// may hold together are spent (`overBudget`).
struct DecodedRun {
    std::unique_ptr<std::int16_t[]> differences;
    std::size_t count = 0;
    std::vector<std::uint64_t> starts;  // the first codes' starting bits
    std::uint64_t end = 0;              // the bit after the last difference
    bool stopped = false;
    bool overBudget = false;
};

// Differences are taken from the shared budget this many at a time (what a run does not decode
// of them it gives back).
constexpr std::size_t budgetBlock = 4096;

void decodeRun(const LosslessJpegDifferences& differences, const UnstuffedScanData& data, std::uint64_t from,
               std::uint64_t until, std::size_t capacity, DecodedRun& run, bool recordStarts,
               std::atomic<std::int64_t>& budget)
{
    const std::uint64_t dataBits = std::uint64_t(data.dataBytes) * 8;
    run.differences.reset(new std::int16_t[capacity]);
    if (recordStarts)
        run.starts.reserve(recordedStarts);
    UnstuffedBits bits(data, from);
    std::uint64_t position = from;
    std::size_t reserved = 0;
    while (position < until) {
        if (run.count == capacity) {
            run.stopped = true;
            break;
        }
        if (run.count == reserved) {
            const auto block = static_cast<std::int64_t>(std::min<std::size_t>(budgetBlock, capacity - run.count));
            if (budget.fetch_sub(block, std::memory_order_relaxed) < block) {
                budget.fetch_add(block, std::memory_order_relaxed);
                run.stopped = run.overBudget = true;
                break;
            }
            reserved += static_cast<std::size_t>(block);
        }
        if (recordStarts && run.starts.size() < recordedStarts)
            run.starts.push_back(position);
        int length = 0;
        const int difference = differences.next(bits.window(), length);
        if (length == 0 || position + static_cast<std::uint64_t>(length) > dataBits) {
            run.stopped = true;
            break;
        }
        bits.skip(length);
        position += static_cast<std::uint64_t>(length);
        // Modulo 2^16, as every sample is: class 16's differences of DNG 1.0 do not fit otherwise.
        run.differences[run.count++] = static_cast<std::int16_t>(static_cast<std::uint16_t>(difference));
    }
    run.end = position;
    budget.fetch_add(static_cast<std::int64_t>(reserved - run.count), std::memory_order_relaxed);
}

// A stretch of the scan's differences in decoding order.
struct Stretch {
    const std::int16_t* differences;
    std::size_t count;
};

// The differences from sample `index` on, one stretch after another.
class DifferenceCursor {
public:
    DifferenceCursor(const std::vector<Stretch>& stretches, const std::vector<std::size_t>& firsts, std::size_t index)
        : stretches_(stretches)
    {
        stretch_ = static_cast<std::size_t>(std::upper_bound(firsts.begin(), firsts.end(), index) - firsts.begin()) - 1;
        at_ = index - firsts[stretch_];
    }
    int next()
    {
        while (at_ == stretches_[stretch_].count) {
            ++stretch_;
            at_ = 0;
        }
        return stretches_[stretch_].differences[at_++];
    }

private:
    const std::vector<Stretch>& stretches_;
    std::size_t stretch_ = 0;
    std::size_t at_ = 0;
};

}  // namespace

UnstuffedScanData unstuffedScanData(const JpegEntropyBits::Read& read, std::size_t expectedBytes,
                                    std::size_t mostBytes)
{
    UnstuffedScanData data;
    data.bytes.reserve(std::min(expectedBytes, mostBytes) + 16);
    std::vector<std::uint8_t> chunk(std::size_t(1) << 20);
    std::size_t held = 0;  // bytes of the chunk not yet taken (a 0xFF waiting for its next byte)
    bool streamEnded = false;
    while (!streamEnded) {
        const std::size_t got = std::min(read(chunk.data() + held, chunk.size() - held), chunk.size() - held);
        streamEnded = got < chunk.size() - held;
        const std::size_t available = held + got;
        std::size_t at = 0;
        held = 0;
        while (at < available) {
            const auto* found = static_cast<const std::uint8_t*>(std::memchr(chunk.data() + at, 0xFF, available - at));
            const std::size_t run = found ? static_cast<std::size_t>(found - chunk.data()) : available;
            data.bytes.insert(data.bytes.end(), chunk.data() + at, chunk.data() + run);
            if (!found) {
                at = available;
                break;
            }
            if (run + 1 == available) {
                if (streamEnded)
                    break;  // 0xFF as the stream's last byte ends the data as a marker would
                chunk[0] = 0xFF;
                held = 1;
                at = available;
                break;
            }
            if (chunk[run + 1] != 0) {
                streamEnded = true;  // a marker: the data ends
                break;
            }
            data.bytes.push_back(0xFF);
            at = run + 2;
        }
        if (streamEnded || at < available || data.bytes.size() >= mostBytes)
            break;
    }
    data.dataBytes = std::min(data.bytes.size(), mostBytes);
    data.bytes.resize(data.dataBytes + 16);
    std::fill(data.bytes.begin() + static_cast<std::ptrdiff_t>(data.dataBytes), data.bytes.end(), std::uint8_t(0));
    return data;
}

std::size_t LosslessJpegParallelDecoding::mostDataBytes(const LosslessJpegScan& scan, int height)
{
    return static_cast<std::size_t>(scan.width) * static_cast<std::size_t>(scan.components)
        * static_cast<std::size_t>(std::max(height, 0)) * 4;
}

bool LosslessJpegParallelDecoding::decodes(const LosslessJpegScan& scan, int height)
{
    if (!LosslessJpegRowDecoder::decodes(scan) || height < 1)
        return false;
    // One table in content for every component.
    const std::uint16_t* first = scan.tables[0];
    const std::size_t entries = 1 + (std::size_t(1) << first[0]);
    for (int c = 1; c < scan.components; ++c) {
        const std::uint16_t* table = scan.tables[static_cast<std::size_t>(c)];
        if (table != first && (table[0] != first[0] || std::memcmp(table, first, entries * sizeof(std::uint16_t)) != 0))
            return false;
    }
    // No row after the first starts a restart segment (LibRaw's 32-bit test).
    for (int row = 1; row < height; ++row)
        if (LosslessJpegRowDecoder::startsRestartSegment(scan, row))
            return false;
    return true;
}

LosslessJpegParallelDecoding::Outcome LosslessJpegParallelDecoding::decode(
    const LosslessJpegScan& scan, int height, const UnstuffedScanData& data, std::size_t chunkBytes,
    const std::function<void(int, const std::uint16_t*)>& row)
{
    const LosslessJpegDifferences differences(scan.tables[0], scan.sixteenBitClassTakesNoBits);
    const auto components = static_cast<std::size_t>(scan.components);
    const std::size_t rowSamples = static_cast<std::size_t>(scan.width) * components;
    const std::size_t samples = rowSamples * static_cast<std::size_t>(height);
    const std::uint64_t dataBits = std::uint64_t(data.dataBytes) * 8;
    chunkBytes = std::max<std::size_t>(chunkBytes, 1);
    const std::size_t chunkCount = std::max<std::size_t>(1, (data.dataBytes + chunkBytes - 1) / chunkBytes);
    auto chunkStart = [&](std::size_t chunk) { return std::min<std::uint64_t>(std::uint64_t(chunk) * chunkBytes * 8, dataBits); };
    // A chunk holds at most as many differences as its bits hold of the shortest code.
    const std::size_t chunkCapacity = chunkBytes * 8 / static_cast<std::size_t>(differences.shortestCode()) + 1;

    // Twice the samples, and a block held by each run under way.
    std::atomic<std::int64_t> budget{static_cast<std::int64_t>(2 * samples + budgetBlock * static_cast<std::size_t>(
                                         tbb::this_task_arena::max_concurrency()))};
    std::vector<DecodedRun> chunks(chunkCount);
    tbb::parallel_for(std::size_t(0), chunkCount, [&](std::size_t chunk) {
        decodeRun(differences, data, chunkStart(chunk), chunkStart(chunk + 1), chunkCapacity, chunks[chunk], true,
                  budget);
    });
    for (const DecodedRun& run : chunks)
        if (run.overBudget)
            return Outcome::notTaken;

    // The true decoding through the chunks: where it enters a chunk at the start of one of the
    // chunk's own first codes, the rest of the chunk's differences are the true ones.
    std::vector<Stretch> stretches;
    std::vector<std::vector<std::int16_t>> redecoded(chunkCount);
    std::size_t decoded = chunks[0].count;
    stretches.push_back({chunks[0].differences.get(), chunks[0].count});
    std::uint64_t position = chunks[0].end;
    bool stopped = chunks[0].stopped;
    for (std::size_t chunk = 1; chunk < chunkCount && decoded < samples && !stopped; ++chunk) {
        const DecodedRun& run = chunks[chunk];
        const std::uint64_t until = chunkStart(chunk + 1);
        std::vector<std::int16_t>& before = redecoded[chunk];
        UnstuffedBits bits(data, position);
        bool inStep = false;
        std::size_t from = 0;
        while (position < until) {
            const auto found = std::lower_bound(run.starts.begin(), run.starts.end(), position);
            if (found == run.starts.end())
                break;  // not in step within the recorded codes: the rest decoded again below
            if (*found == position) {
                inStep = true;
                from = static_cast<std::size_t>(found - run.starts.begin());
                break;
            }
            int length = 0;
            const int difference = differences.next(bits.window(), length);
            if (length == 0 || position + static_cast<std::uint64_t>(length) > dataBits) {
                stopped = true;
                break;
            }
            bits.skip(length);
            position += static_cast<std::uint64_t>(length);
            before.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(difference)));
        }
        stretches.push_back({before.data(), before.size()});
        decoded += before.size();
        if (inStep) {
            stretches.push_back({run.differences.get() + from, run.count - from});
            decoded += run.count - from;
            position = run.end;
            stopped = run.stopped;
        } else if (!stopped && position < until) {
            DecodedRun& rest = chunks[chunk];
            rest = DecodedRun{};
            decodeRun(differences, data, position, until, chunkCapacity, rest, false, budget);
            if (rest.overBudget)
                return Outcome::notTaken;
            stretches.push_back({rest.differences.get(), rest.count});
            decoded += rest.count;
            position = rest.end;
            stopped = rest.stopped;
        }
    }
    // Fewer differences than samples: LibRaw's reading would run past the data or meet a code
    // no table entry describes.
    if (decoded < samples)
        return Outcome::declined;

    std::vector<std::size_t> firsts(stretches.size());
    std::size_t first = 0;
    for (std::size_t index = 0; index < stretches.size(); ++index) {
        firsts[index] = first;
        first += stretches[index].count;
    }
    // Each row's first pixel is predicted from the first of the row above: a short serial pass.
    std::vector<std::uint32_t> firstOfRows(static_cast<std::size_t>(height) * components);
    std::vector<std::uint32_t> predicted(components, 1u << (scan.bits - 1));
    for (std::size_t r = 0; r < static_cast<std::size_t>(height); ++r) {
        DifferenceCursor cursor(stretches, firsts, r * rowSamples);
        for (std::size_t c = 0; c < components; ++c) {
            predicted[c] += static_cast<std::uint32_t>(cursor.next());
            firstOfRows[r * components + c] = predicted[c];
        }
    }
    std::atomic<bool> beyondPrecision{false};
    tbb::enumerable_thread_specific<std::vector<std::uint16_t>> rowBuffers(rowSamples);
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        std::vector<std::uint16_t>& samplesOfRow = rowBuffers.local();
        for (int r = rows.begin(); r != rows.end(); ++r) {
            const auto index = static_cast<std::size_t>(r);
            DifferenceCursor cursor(stretches, firsts, index * rowSamples);
            unsigned seen = 0;
            for (std::size_t c = 0; c < components; ++c) {
                cursor.next();
                samplesOfRow[c] = static_cast<std::uint16_t>(firstOfRows[index * components + c]);
                seen |= samplesOfRow[c];
            }
            for (std::size_t at = components; at < rowSamples; ++at) {
                samplesOfRow[at] = static_cast<std::uint16_t>(samplesOfRow[at - components] + cursor.next());
                seen |= samplesOfRow[at];
            }
            if ((seen >> scan.bits) != 0) {
                beyondPrecision = true;
                return;
            }
            row(r, samplesOfRow.data());
        }
    });
    return beyondPrecision ? Outcome::declined : Outcome::decoded;
}

}  // namespace brisane
