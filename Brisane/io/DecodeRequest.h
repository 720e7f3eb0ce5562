#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/io/DecodePriority.h"
#include "Brisane/platform/Image.h"

namespace brisane {

class DecodeLanes;

// Runs one decode on the lanes and blocks the calling thread until it has a result: builds a
// decode job whose start action runs `decode` and whose abandon action delivers a
// CancellationError, and hands it to the lanes with the file URL (which picks the lane) and
// the priority. With a token, cancelling it sets the job's flag and withdraws the job if it
// still waits for a heavy lane; the call then throws CancellationError at once. A token that
// is already cancelled abandons the job at hand-over, so nothing is decoded. Once the decode
// has started it runs to its end and its image or error is delivered.
//
// Callers are background threads. Called on a decode lane, a decode that belongs on a light
// lane runs right there, on the calling lane; a RAW or TIFF decode asked for on a heavy lane
// is a programmer error (std::logic_error): the heavy lanes could all end up waiting for
// each other.
Image runDecodeRequest(DecodeLanes& lanes, const std::filesystem::path& url, DecodePriority priority,
                       const std::optional<CancellationToken>& cancellation, std::function<Image()> decode);

}  // namespace brisane
