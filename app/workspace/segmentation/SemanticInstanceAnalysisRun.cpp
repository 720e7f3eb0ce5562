// The instance analysis of a people or object session: the detector reads the frame's automatic
// positive (or its proxy when none can be made), the people found are remembered in the frame's
// labels and given headshots cut from the display-oriented image, and the chooser's message and
// first selection go into the session in one change. The task checks its cancellation after each
// of its three waits; a cancelled task changes nothing, so a superseded analysis never lands.

#include "app/workspace/segmentation/SemanticInstanceAnalysisRun.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/ImageTransforms.h"
#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/segmentation/InstanceMatching.h"
#include "app/platform/QueueCall.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/segmentation/SegmentationLane.h"

namespace quessel {

namespace {

using brisane::SegmentationService::SemanticInstanceAnalysis;
using brisane::SegmentationService::SemanticMaskInstance;

constexpr double headshotPixelAspect = 11.0 / 13.0;  // 11 wide by 13 high

// Normalised coordinates run from 0 to 1 on both axes, so clipping to this square cuts away
// whatever lies outside the image.
const brisane::Rect unitSquare{0, 0, 1, 1};

// A normalised rectangle of the analysed image where it shows in the display orientation, inside
// the image; null when nothing of it is left.
brisane::Rect shownRect(const brisane::Rect& source, int rotation, bool mirrored)
{
    // Standardised before the clip, so that a rectangle whose turn or mirroring left it with
    // negative extents is still cut correctly.
    const brisane::Rect shown =
        brisane::CropGeometry::displayRect(source, rotation, mirrored).standardized().intersection(unitSquare);
    // Written as a negated comparison so that a NaN extent is refused too: NaN > 0 is false, while
    // a test for <= 0 would let it through.
    if (shown.isNull() || !(shown.width > 0) || !(shown.height > 0))
        return brisane::Rect::null();
    return shown;
}

// The mask's byte under a normalised point, or none when the mask cannot be read there.
std::optional<std::uint8_t> maskByteAt(const brisane::Image& mask, double x, double y)
{
    // Only 8-bit masks can be read as bytes below. The finite test has to come first because
    // std::clamp hands a NaN straight through, and the casts to an index would then be undefined.
    if (mask.isNull() || mask.width() <= 0 || mask.height() <= 0 || mask.depth() != brisane::PixelDepth::uint8
        || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    // Clamped while still floating point: a huge value made an integer first is undefined.
    const double column = std::clamp(std::trunc(x * mask.width()), 0.0, double(mask.width() - 1));
    // The right and bottom edges belong to the last pixel: y = 1.0 on a mask 100 high gives 100,
    // which is clamped to row 99.
    const double row = std::clamp(std::trunc(y * mask.height()), 0.0, double(mask.height() - 1));
    // The column counts pixels, so it is multiplied by the channel count to reach the pixel's
    // first byte.
    return mask.row(int(row))[std::size_t(column) * std::size_t(mask.channels())];
}

// The faces of the person that lie on its own mask, shown and inside its body.
std::vector<brisane::Rect> keptFaces(const SemanticMaskInstance& instance, const brisane::Rect& body, int rotation,
                                     bool mirrored)
{
    // `body` is already in the display orientation, while the anchor's faces and the mask are
    // still in that of the analysed image. Each face is therefore tested on the mask first and
    // turned only afterwards.
    std::vector<brisane::Rect> faces;
    for (const brisane::CGRectCodable& face : instance.anchor.faceBounds) {
        const brisane::Rect rect = face.rect();
        const std::optional<std::uint8_t> byte = maskByteAt(instance.mask, rect.midX(), rect.midY());
        // A byte of 128 or more counts as on the person. A mask that cannot be read drops every
        // face, and the headshot is then framed from the body.
        if (!byte || *byte < 128)
            continue;  // a face centred on another person
        const brisane::Rect shown = shownRect(rect, rotation, mirrored);
        if (!shown.isNull() && shown.intersects(body))
            faces.push_back(shown);
    }
    return faces;
}

// `pixels` must hold whole numbers and lie inside the image, since OpenCV rejects a region that
// leaves the matrix; `headshotOf` rounds and clips before calling. The clone gives the crop its
// own pixels, where a plain region would keep the whole picture's buffer in use.
brisane::Image croppedTo(const brisane::Image& image, const brisane::Rect& pixels)
{
    const cv::Rect area(int(pixels.x), int(pixels.y), int(pixels.width), int(pixels.height));
    return brisane::makeImage(brisane::imagePixels(image)(area).clone(), image.colorSpace(), image.alphaMode());
}

// Frames the largest kept face, or the upper body when no face is left. A first size and centre
// are chosen, the size is grown to the headshot aspect, shrunk if it exceeds the image, and the
// frame is then pushed back inside the edges. All of this is in normalised display coordinates
// until the final crop.
brisane::Image headshotOf(const brisane::Image& image, const SemanticMaskInstance& instance, int rotation, bool mirrored)
{
    // 11 : 13 in pixels: in the normalised coordinates of a picture that is not square the
    // aspect is scaled by its height over its width (an aspect taken as 11/13 there would give a
    // crop as wide as high on a 4 : 3 frame).
    const double headshotAspect = headshotPixelAspect * image.height() / image.width();
    const brisane::Rect body = shownRect(instance.anchor.bounds.rect(), rotation, mirrored);
    if (body.isNull())
        return {};
    const std::vector<brisane::Rect> faces = keptFaces(instance, body, rotation, mirrored);
    double cx, cy, k, h0, w0;
    brisane::Rect reference;
    if (!faces.empty()) {
        const brisane::Rect face = *std::ranges::max_element(faces, [](const brisane::Rect& a, const brisane::Rect& b) {
            return a.width * a.height < b.width * b.height;  // the first of equal areas stays
        });
        cx = face.midX();
        // The centre lies below the middle of the face, which leaves room for the shoulders. A
        // face 0.2 high centred at 0.3 gives a centre of 0.39 and a height of 0.57, so the crop
        // runs from 0.105 to 0.675 with the face between 0.2 and 0.4.
        cy = face.midY() + 0.45 * face.height;
        reference = face;
        // `k` is the least crop width as a multiple of the reference width; the growing steps
        // below use it for a face and a body alike.
        k = 2.25;
        h0 = 2.85 * face.height;
        w0 = std::max(2.25 * face.width, 2.85 * face.height * headshotAspect);
    } else {
        reference = body;
        // Takes between 0.34 and 0.52 of the body's height, depending on its width. A body 0.3
        // wide and 0.8 high gives min(0.495, 0.416) = 0.416; one only 0.1 wide gives 0.165, which
        // is raised to 0.272.
        h0 = std::max(std::min(1.65 * body.width, 0.52 * body.height), 0.34 * body.height);
        cx = body.midX();
        // With the centre 0.48 of the height below the body's top, the crop begins slightly above
        // the head, by 0.02 of its height.
        cy = body.minY() + 0.48 * h0;
        k = 1.18;
        w0 = std::max(1.18 * body.width, h0 * headshotAspect);
    }
    // Grows the smaller side until width over height equals the aspect, without ever cutting into
    // the first size. On a square image the aspect is about 0.846: a face 0.3 wide and 0.2 high
    // asks for 0.675 by 0.57, and the height grows to about 0.798.
    const double h1 = std::max(h0, reference.width * k / headshotAspect);
    const double w1 = std::max(w0, h1 * headshotAspect);
    const double h2 = std::max(h1, w1 / headshotAspect);
    const double w2 = std::max(w1, h2 * headshotAspect);
    // A frame of 1.2 by 0.9 gets the factor 1/1.2 and becomes 1 by 0.75. The 1.0 in the list keeps
    // smaller frames from being enlarged.
    const double s = std::min({1 / w2, 1 / h2, 1.0});  // larger than the image: shrunk, aspect kept
    const double w = w2 * s;
    const double h = h2 * s;
    // A frame that sticks out is shifted, not cut, so its size stays as computed. With w = 0.4, a
    // centre at 0.1 gives x = 0 and a centre at 0.95 gives x = 0.6.
    const double x = std::min(std::max(0.0, 1 - w), std::max(0.0, cx - w / 2));
    const double y = std::min(std::max(0.0, 1 - h), std::max(0.0, cy - h / 2));
    // Rounding to whole pixels can step over the border, hence the second clip, this time in
    // pixels.
    const brisane::Rect pixels =
        brisane::Rect{x * image.width(), y * image.height(), w * image.width(), h * image.height()}.integral().intersection(
            brisane::Rect{0, 0, double(image.width()), double(image.height())});
    if (pixels.isNull() || pixels.width < 1 || pixels.height < 1)
        return {};
    return croppedTo(image, pixels);
}

int normalisedRotation(std::int64_t degrees)
{
    // Reduced while still 64 bits wide, so the cast to int cannot overflow. -90 stays -90 here and
    // becomes 270 below; 450 becomes 90.
    const int reduced = int(degrees % 360);
    return reduced < 0 ? reduced + 360 : reduced;
}

// The chooser's line for the people found, with the faces cross-check when the faces outnumber them.
std::string peopleMessage(std::size_t people, std::optional<std::int64_t> faces)
{
    const std::string count = std::to_string(people);
    // The caller handles an empty result itself, so there is at least one person here and more
    // faces than that; the plural "faces" therefore fits. An absent or equal face count gives the
    // short line.
    if (faces && std::int64_t(people) < *faces)
        return count + (people == 1 ? " person mask detected. " : " person masks detected. ")
               + "The image-analysis models also found " + std::to_string(*faces)
               + " faces, so the People result may be incomplete.";
    return count + (people == 1 ? " person detected." : " people detected.");
}

std::set<int> everyOffset(std::size_t count)
{
    std::set<int> offsets;
    for (std::size_t offset = 0; offset < count; ++offset)
        offsets.insert(int(offset));
    return offsets;
}

// What the detector read and what it found, or why it failed.
struct Detection {
    // Empty when the detector threw; `error` then holds the exception's text. Finding nothing is
    // different: the analysis is present with no instances.
    std::optional<SemanticInstanceAnalysis> analysis;
    std::string error;
};

}  // namespace

std::vector<brisane::Image> computePersonCandidateHeadshots(const brisane::Image& displayImage,
                                                            const std::vector<SemanticMaskInstance>& instances,
                                                            int rotationDegrees, bool mirrored)
{
    std::vector<brisane::Image> headshots;
    headshots.reserve(instances.size());
    for (const SemanticMaskInstance& instance : instances)
        headshots.push_back(displayImage.isNull() ? brisane::Image()
                                                  : headshotOf(displayImage, instance, rotationDegrees, mirrored));
    return headshots;
}

Task<std::vector<brisane::Image>> personCandidateHeadshots(brisane::Image displayImage,
                                                           std::vector<SemanticMaskInstance> instances,
                                                           int rotationDegrees, bool mirrored)
{
    // The token is taken here, inside the calling task, and carried along, because the closure
    // itself runs on the lane's queue.
    auto crops = [image = std::move(displayImage), instances = std::move(instances), rotationDegrees, mirrored,
                  token = thisTask::cancellationToken()]() -> std::optional<std::vector<brisane::Image>> {
        if (token.isCancelled())
            return std::nullopt;
        return computePersonCandidateHeadshots(image, instances, rotationDegrees, mirrored);
    };
    std::optional<std::vector<brisane::Image>> headshots = co_await onQueue(segmentationLane(), std::move(crops));
    // Cancellation travels as an empty optional, which keeps it apart from the empty list that no
    // instances give.
    if (!headshots)
        throw brisane::CancellationError();
    co_return std::move(*headshots);
}

void WorkspaceModel::startSemanticInstanceAnalysis()
{
    const std::optional<SemanticMaskEditingSession>& session = state_->semanticMaskEditing;
    const brisane::NegativeConversionJob* frame = session ? job(session->jobID) : nullptr;
    // Without a frame the end iterator stands in, so the test below covers a missing session,
    // frame or proxy alike.
    const auto proxy = frame ? state_->proxySources.find(session->jobID) : state_->proxySources.end();
    if (!frame || proxy == state_->proxySources.end())
        return;
    const auto analysis = state_->analyses.find(session->jobID);
    SemanticInstanceAnalysisInputs inputs;
    inputs.frame = session->jobID;
    inputs.kind = session->kind;
    inputs.identity = frame->recipe.conversionStage == brisane::ConversionStage::identity;
    inputs.proxy = proxy->second;
    if (analysis != state_->analyses.end())
        inputs.analysis = analysis->second;
    inputs.filmType = effectiveFilmType(frame->recipe, inputs.analysis ? &*inputs.analysis : nullptr);
    inputs.rotationDegrees = normalisedRotation(frame->recipe.rotationDegrees);
    inputs.mirrored = frame->recipe.mirrored;
    inputs.intent = session->intent;
    // Cancelled only once the new inputs are complete: the early return above leaves a running
    // analysis alone.
    if (state_->semanticAnalysisTask)
        state_->semanticAnalysisTask->cancel();
    setSemanticAnalysisTask(tasks_->start(runSemanticInstanceAnalysis(std::move(inputs))));
}

// The inputs are taken by value, so they live in the coroutine for as long as it waits. The port
// is held by a shared pointer that the worker closures copy, which keeps it alive while they run.
Task<void> WorkspaceModel::runSemanticInstanceAnalysis(SemanticInstanceAnalysisInputs inputs)
{
    std::shared_ptr<SegmentationPort> port = environment_->segmentation;

    // 1. What the detector reads.
    brisane::Image input = inputs.proxy;
    bool positivePresent = inputs.identity;
    // Without an analysis, or with the film type still automatic, no positive is attempted and the
    // detector reads the proxy as it is.
    if (!inputs.identity && inputs.analysis && inputs.filmType != brisane::FilmType::automatic) {
        auto makePositive = [port, proxy = inputs.proxy, analysis = *inputs.analysis, filmType = inputs.filmType,
                             token = thisTask::cancellationToken()]() -> std::optional<brisane::Image> {
            try {
                return port->encodedAutoPositive(proxy, analysis, filmType, token);
            } catch (const std::exception&) {
                // Failing to make a positive does not end the analysis. The detector falls back to
                // the proxy, and the session records that through `positiveIsRawNegative`.
                return std::nullopt;
            }
        };
        std::optional<brisane::Image> positive = co_await onWorker(WorkerLane::interactive, std::move(makePositive));
        if (thisTask::isCancelled())
            co_return;
        if (positive && !positive->isNull()) {
            input = *positive;
            positivePresent = true;
        }
    }

    // 2. The detection.
    auto detect = [port, input, kind = inputs.kind]() {
        Detection detection;
        try {
            detection.analysis = kind == brisane::MaskKind::person ? port->personInstanceAnalysis(input)
                                                                  : port->foregroundInstanceAnalysis(input, true);
        } catch (const std::exception& error) {
            detection.error = error.what();
        }
        return detection;
    };
    // Exceptions were turned into text on the worker, so a failed detection goes through the same
    // session check as a successful one.
    const Detection detection = co_await onWorker(WorkerLane::interactive, std::move(detect));

    // 3. Still the session it was started for?
    if (thisTask::isCancelled())
        co_return;
    // The session may have been closed or replaced during the waits, so it is looked up again in
    // the state before it is read.
    if (!state_->semanticMaskEditing || state_->semanticMaskEditing->jobID != inputs.frame
        || state_->semanticMaskEditing->kind != inputs.kind)
        co_return;
    setSemanticAnalysisRunning(false);
    // The open session stays as it is until `setSemanticMaskEditing` stores this copy.
    SemanticMaskEditingSession working = *state_->semanticMaskEditing;
    // `commitSemanticMaskSession` reads this to record in the mask cache that no positive could be
    // made.
    working.positiveIsRawNegative = !positivePresent;
    const bool people = inputs.kind == brisane::MaskKind::person;

    if (!detection.analysis) {
        working.message = "Instance analysis failed: " + detection.error;
        working.messageIsError = true;
    } else if (!people) {
        working.analysis = *detection.analysis;
        if (!detection.analysis->instances.empty()) {
            working.message = "Click the object in the photograph.";
        } else {
            working.message = "No selectable foreground objects were detected. No mask was created.";
            working.messageIsError = true;
        }
    } else {
        working.analysis = *detection.analysis;
        // A reference into `detection`, which is a local of the coroutine and so outlives the
        // waits below.
        const std::vector<SemanticMaskInstance>& instances = detection.analysis->instances;
        // Runs before the two waits below, so the labels stay updated even if the task is
        // cancelled while the headshots are being cut.
        updatePersonLabels(inputs.frame, instances);

        // Turns the same picture the detector read, so the instances' rectangles fit it once they
        // get the same rotation and mirroring.
        auto turn = [input, rotation = inputs.rotationDegrees, mirrored = inputs.mirrored] {
            return brisane::rotated(input, rotation, mirrored);
        };
        const std::optional<brisane::Image> shown = co_await onWorker(WorkerLane::interactive, std::move(turn));
        if (thisTask::isCancelled())
            co_return;
        // One null image per person to begin with, so an index in this list is always the person's
        // offset, even when the picture could not be turned.
        std::vector<brisane::Image> headshots(instances.size());
        if (shown) {
            try {
                headshots = co_await personCandidateHeadshots(*shown, instances, inputs.rotationDegrees, inputs.mirrored);
            } catch (const std::exception&) {
                // Headshots are optional: a failure costs only the pictures, and the people can
                // still be chosen. Cancellation is caught by the check that follows.
                headshots.assign(instances.size(), brisane::Image());
            }
            if (thisTask::isCancelled())
                co_return;
        }
        working.personHeadshots = std::move(headshots);

        if (instances.empty()) {
            working.message = "No people were detected. No mask was created.";
            working.messageIsError = true;
        } else {
            working.message = peopleMessage(instances.size(), detection.analysis->detectedFaceCount);
            // Everyone is chosen at first; only the rewrite of a component that names particular
            // people narrows this below.
            working.selectedOffsets = everyOffset(instances.size());
            const auto* update = std::get_if<SemanticMaskEditIntent::Update>(&inputs.intent.value);
            // Looked up after the last wait, because the frame may have been edited or removed
            // meanwhile. No wait follows, so the pointers into its recipe are not held across one.
            const brisane::NegativeConversionJob* frame = update ? job(inputs.frame) : nullptr;
            const brisane::MaskComponent* component = nullptr;
            if (frame)
                for (const brisane::MaskLayer& layer : frame->recipe.maskLayers)
                    if (layer.id == update->layerID)
                        for (const brisane::MaskComponent& each : layer.components)
                            if (each.id == update->componentID)
                                component = &each;
            if (component) {
                // A component that selects everybody keeps the full selection, so it takes in
                // people it did not store: saved with two, it now selects all three found.
                if (!component->selectsAllDetectedPeople) {
                    std::vector<brisane::SemanticInstanceAnchor> candidates;
                    for (const SemanticMaskInstance& instance : instances)
                        candidates.push_back(instance.anchor);
                    // Cleared before matching, so that stored people who cannot be matched leave
                    // nobody chosen rather than everybody. The candidates are in instance order,
                    // so the matched offsets are instance offsets.
                    working.selectedOffsets.clear();
                    if (const auto matched = brisane::SegmentationService::matchedInstanceOffsets(
                            component->semanticAnchors, candidates))
                        for (std::int64_t offset : *matched)
                            working.selectedOffsets.insert(int(offset));
                }
                const std::vector<brisane::PersonRegion> regions =
                    brisane::PersonRegionSemantics::canonicalRegions(component->personRegions);
                // A component stores no regions for the whole person, but the chooser needs an
                // explicit entry, since a commit with no region selected is refused.
                working.selectedPersonRegions = regions.empty()
                                                    ? std::set<brisane::PersonRegion>{brisane::PersonRegion::entirePerson}
                                                    : std::set<brisane::PersonRegion>(regions.begin(), regions.end());
            }
        }
    }

    // The calls below take no session, so the new one has to be stored first. `working` is moved
    // from here on, and `people` was read earlier.
    setSemanticMaskEditing(std::move(working));
    if (people) {
        refreshSemanticSelectionMask();
        preparePersonRegionsIfNeeded(false);
    }
}

}  // namespace quessel
