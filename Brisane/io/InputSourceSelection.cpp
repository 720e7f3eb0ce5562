/*
 * Answers which file of a frame to decode from its two paths and the RAW extension test. The job
 * overloads wrap their paths in a SourcePair and call the frame versions, so both follow one rule.
 */
#include "Brisane/io/InputSourceSelection.h"

#include "Brisane/io/SourceFileTypes.h"
#include "Brisane/model/NegativeConversionJob.h"

namespace brisane {

QSInputSource qsResolvedInputSource(const std::filesystem::path& url)
{
    return isRawFile(url) ? QSInputSource::cameraRaw : QSInputSource::rgbScan;
}

bool qsSupportsInputSource(QSInputSource inputSource, const SourcePair& frame)
{
    switch (inputSource) {
    case QSInputSource::automatic: return true;
    case QSInputSource::cameraRaw: return frame.rawURL.has_value() || isRawFile(frame.sourceURL);
    case QSInputSource::rgbScan: return !isRawFile(frame.sourceURL);
    }
    return false;
}

std::filesystem::path qsSourceURL(const SourcePair& frame, QSInputSource inputSource)
{
    // A paired RAW file wins by being set; its extension is not tested.
    const std::filesystem::path& automatic = frame.rawURL ? *frame.rawURL : frame.sourceURL;
    // A RAW source cannot serve as a scan, so that request falls through to the automatic choice.
    if (inputSource == QSInputSource::rgbScan && !isRawFile(frame.sourceURL))
        return frame.sourceURL;
    return automatic;
}

bool qsSupportsInputSource(QSInputSource inputSource, const NegativeConversionJob& job)
{
    return qsSupportsInputSource(inputSource, SourcePair{job.sourceURL(), job.rawURL});
}

std::filesystem::path qsSourceURL(const NegativeConversionJob& job, QSInputSource inputSource)
{
    return qsSourceURL(SourcePair{job.sourceURL(), job.rawURL}, inputSource);
}

}  // namespace brisane
