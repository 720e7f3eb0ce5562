#pragma once

#include <filesystem>

#include "Brisane/io/SourcePair.h"
#include "Brisane/model/QSInputSource.h"

namespace brisane {

class NegativeConversionJob;

// Which of a frame's files is decoded for an input source, and which sources a frame
// offers. A frame is given by its two files (a frame job's sourceURL and rawURL).

// cameraRaw when the URL names a RAW file by its extension, otherwise rgbScan; never automatic.
QSInputSource qsResolvedInputSource(const std::filesystem::path& url);

// automatic always; cameraRaw when the frame has a RAW file (paired or as its source);
// rgbScan when its source file is not a RAW file.
bool qsSupportsInputSource(QSInputSource inputSource, const SourcePair& frame);

// The file to decode: the RAW file when present for automatic and cameraRaw; the scan for
// rgbScan. A request the frame cannot satisfy falls back to what automatic returns.
std::filesystem::path qsSourceURL(const SourcePair& frame, QSInputSource inputSource);

// The same for a queued frame (its sourceURL and rawURL).
bool qsSupportsInputSource(QSInputSource inputSource, const NegativeConversionJob& job);
std::filesystem::path qsSourceURL(const NegativeConversionJob& job, QSInputSource inputSource);

}  // namespace brisane
