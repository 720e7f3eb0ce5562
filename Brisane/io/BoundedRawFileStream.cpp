/*
 * Opens a RAW file through a stream that charges read and seek calls to a budget in spend(), turns
 * an exhausted budget into an ordinary I/O error code, and lifts the bound once open_datastream
 * has returned.
 */
#include "Brisane/io/BoundedRawFileStream.h"

#include <stdexcept>

namespace brisane {

namespace {

// What LibRaw's opening makes of it: a file it cannot read (it answers such failures with an
// error code, never with the exception).
class EndlessRawStructure : public std::runtime_error {
public:
    EndlessRawStructure() : std::runtime_error("the RAW file's structure does not end") {}
};

}  // namespace

BoundedRawFileStream::BoundedRawFileStream(const std::filesystem::path& file)
    : LibRaw_file_datastream(file.c_str())
{
}

void BoundedRawFileStream::spend()
{
    if (left_ == 0)
        throw EndlessRawStructure();
    // UINT64_MAX means unbounded and is never counted down; from 250,000, that many operations
    // pass and the next one throws.
    if (left_ != UINT64_MAX)
        --left_;
}

int BoundedRawFileStream::read(void* buffer, std::size_t size, std::size_t count)
{
    spend();
    return LibRaw_file_datastream::read(buffer, size, count);
}

int BoundedRawFileStream::seek(INT64 offset, int whence)
{
    spend();
    return LibRaw_file_datastream::seek(offset, whence);
}

int openRawFileBounded(LibRaw& processor, const std::filesystem::path& file,
                       std::unique_ptr<BoundedRawFileStream>& stream)
{
    stream = std::make_unique<BoundedRawFileStream>(file);
    if (!stream->valid())
        return LIBRAW_IO_ERROR;
    int result = LIBRAW_IO_ERROR;
    try {
        result = processor.open_datastream(stream.get());
    } catch (const EndlessRawStructure&) {
        // Drops what the interrupted open left in the processor; the stream stays spent, so a
        // further read or seek throws again.
        processor.recycle();
        return LIBRAW_IO_ERROR;
    }
    stream->liftBound();
    return result;
}

}  // namespace brisane
