/*
 * Reads the declared inputs and outputs of an ONNX model without a protobuf library. Each nested
 * message is a span inside its parent's bytes, and a function per message level runs its own
 * ProtoReader over that span, picks the fields it knows and skips the others. A fault inside a
 * nested message is passed up as false or an empty optional, so a damaged file gives no partial
 * signature. Weights are left out at the graph level, where their names are known.
 */
#include "Brisane/platform/OnnxFileSignature.h"

#include <set>
#include <string>

namespace brisane {

namespace {

// The low three bits of a field's key. 3 and 4 are protobuf's group markers, which end up in
// skip's default case.
enum WireType : std::uint32_t { varintWire = 0, fixed64Wire = 1, lengthWire = 2, fixed32Wire = 5 };

// A forward reader of one protobuf message. Any malformed byte sets `failed` and ends reading.
class ProtoReader {
public:
    // The reader keeps pointers into the caller's bytes, which must outlive it.
    explicit ProtoReader(std::span<const std::uint8_t> bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool failed() const { return failed_; }

    // The next field's number and wire type; false at the end of the message or on a fault.
    bool next(std::uint32_t& field, std::uint32_t& wire)
    {
        if (failed_ || at_ == end_)
            return false;
        // The key byte 0x3A is 58: 58 >> 3 is field 7 and 58 & 7 is wire type 2. The caller must
        // then read or skip exactly that value, or the next key is taken from the middle of it.
        const std::uint64_t key = varint();
        field = std::uint32_t(key >> 3);
        wire = std::uint32_t(key & 7);
        return !failed_ && field != 0;
    }

    std::uint64_t varint()
    {
        std::uint64_t value = 0;
        // Seven bits per byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300. The shift
        // runs from 0 to 63, so a value has at most ten bytes; a tenth that still announces
        // another is a fault.
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ == end_)
                return fail();
            const std::uint8_t byte = *at_++;
            value |= std::uint64_t(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
        return fail();
    }

    std::span<const std::uint8_t> lengthDelimited()
    {
        const std::uint64_t length = varint();
        // The length is compared in 64 bits with what is left before the pointer moves, so an
        // oversized length cannot carry at_ past end_.
        if (failed_ || length > std::uint64_t(end_ - at_)) {
            fail();
            return {};
        }
        std::span<const std::uint8_t> field(at_, std::size_t(length));
        at_ += length;
        return field;
    }

    std::string text()
    {
        std::span<const std::uint8_t> bytes = lengthDelimited();
        return std::string(bytes.begin(), bytes.end());
    }

    void skip(std::uint32_t wire)
    {
        switch (wire) {
        case varintWire: varint(); return;
        case fixed64Wire: advance(8); return;
        case lengthWire: lengthDelimited(); return;
        case fixed32Wire: advance(4); return;
        default: fail(); return;  // groups are long gone from ONNX files
        }
    }

private:
    // Moving to the end makes the callers' loops stop at their next call of next(). The returned 0
    // is a filler, so failed() has to be asked before a result is trusted.
    std::uint64_t fail()
    {
        failed_ = true;
        at_ = end_;
        return 0;
    }
    void advance(std::size_t count)
    {
        if (std::size_t(end_ - at_) < count)
            fail();
        else
            at_ += count;
    }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
    bool failed_ = false;
};

// A code not listed gives no element type but is no fault: the tensor stays in the signature.
std::optional<TensorElementType> elementTypeOf(std::uint64_t onnxType)
{
    switch (onnxType) {
    case 1: return TensorElementType::float32;
    case 6: return TensorElementType::int32;
    case 10: return TensorElementType::float16;
    case 11: return TensorElementType::float64;
    default: return std::nullopt;
    }
}

bool readDimension(std::span<const std::uint8_t> bytes, std::int64_t& dimension)
{
    ProtoReader reader(bytes);
    // Stands when the message is empty or carries a name in place of a number.
    dimension = -1;
    std::uint32_t field, wire;
    while (reader.next(field, wire)) {
        if (field == 1 && wire == varintWire) {
            const auto value = std::int64_t(reader.varint());
            // A negative number is stored as a ten-byte varint and turns negative again in the
            // cast; it counts as unknown, while 0 is kept.
            dimension = value < 0 ? -1 : value;
        } else {
            reader.skip(wire);
        }
    }
    return !reader.failed();
}

// Appends dimensions in file order, so `shape` should come in empty; a shape without dimensions
// leaves it so.
bool readShape(std::span<const std::uint8_t> bytes, std::vector<std::int64_t>& shape)
{
    ProtoReader reader(bytes);
    std::uint32_t field, wire;
    while (reader.next(field, wire)) {
        if (field == 1 && wire == lengthWire) {
            std::int64_t dimension;
            if (!readDimension(reader.lengthDelimited(), dimension))
                return false;
            shape.push_back(dimension);
        } else {
            reader.skip(wire);
        }
    }
    return !reader.failed();
}

bool readTensorType(std::span<const std::uint8_t> bytes, TensorInfo& info)
{
    ProtoReader reader(bytes);
    std::uint32_t field, wire;
    while (reader.next(field, wire)) {
        if (field == 1 && wire == varintWire)
            info.elementType = elementTypeOf(reader.varint());
        else if (field == 2 && wire == lengthWire) {
            if (!readShape(reader.lengthDelimited(), info.shape))
                return false;
        } else {
            reader.skip(wire);
        }
    }
    return !reader.failed();
}

// Kinds of type other than a tensor are skipped, which leaves the element type and shape as they
// came in.
bool readType(std::span<const std::uint8_t> bytes, TensorInfo& info)
{
    ProtoReader reader(bytes);
    std::uint32_t field, wire;
    while (reader.next(field, wire)) {
        if (field == 1 && wire == lengthWire) {
            if (!readTensorType(reader.lengthDelimited(), info))
                return false;
        } else {
            reader.skip(wire);
        }
    }
    return !reader.failed();
}

std::optional<TensorInfo> readValueInfo(std::span<const std::uint8_t> bytes)
{
    ProtoReader reader(bytes);
    TensorInfo info;
    std::uint32_t field, wire;
    while (reader.next(field, wire)) {
        if (field == 1 && wire == lengthWire)
            info.name = reader.text();
        else if (field == 2 && wire == lengthWire) {
            if (!readType(reader.lengthDelimited(), info))
                return std::nullopt;
        } else {
            reader.skip(wire);
        }
    }
    if (reader.failed())
        return std::nullopt;
    return info;
}

// TensorProto.name is field 8.
std::optional<std::string> initializerName(std::span<const std::uint8_t> bytes)
{
    ProtoReader reader(bytes);
    std::string name;
    std::uint32_t field, wire;
    while (reader.next(field, wire)) {
        if (field == 8 && wire == lengthWire)
            name = reader.text();
        else
            reader.skip(wire);
    }
    if (reader.failed())
        return std::nullopt;
    return name;
}

// Outputs go straight into the signature, but inputs wait in a list of their own: protobuf fields
// may come in any order, so an initializer can follow the input it belongs to.
std::optional<OnnxFileSignature> readGraph(std::span<const std::uint8_t> bytes)
{
    ProtoReader reader(bytes);
    std::vector<TensorInfo> inputs;
    OnnxFileSignature signature;
    std::set<std::string> weights;
    std::uint32_t field, wire;
    while (reader.next(field, wire)) {
        // A known field number with an unexpected wire type is skipped too, since
        // lengthDelimited() would misread its value.
        if (wire != lengthWire || (field != 5 && field != 11 && field != 12)) {
            reader.skip(wire);
            continue;
        }
        std::span<const std::uint8_t> value = reader.lengthDelimited();
        if (field == 5) {
            std::optional<std::string> name = initializerName(value);
            if (!name)
                return std::nullopt;
            weights.insert(*name);
            continue;
        }
        std::optional<TensorInfo> info = readValueInfo(value);
        if (!info)
            return std::nullopt;
        (field == 11 ? inputs : signature.outputs).push_back(std::move(*info));
    }
    if (reader.failed())
        return std::nullopt;
    // With inputs "x" and "w" and an initializer "w", just "x" remains, which is what a caller has
    // to supply.
    for (TensorInfo& input : inputs)
        if (!weights.contains(input.name))
            signature.inputs.push_back(std::move(input));
    return signature;
}

}  // namespace

// Reading goes on after the graph, so a fault in the bytes behind it still rejects the file.
// Without a graph the optional stays empty; should the field occur twice, the later graph replaces
// the earlier.
std::optional<OnnxFileSignature> readOnnxFileSignature(std::span<const std::uint8_t> bytes)
{
    ProtoReader reader(bytes);
    std::optional<OnnxFileSignature> signature;
    std::uint32_t field, wire;
    while (reader.next(field, wire)) {
        if (field == 7 && wire == lengthWire) {
            signature = readGraph(reader.lengthDelimited());
            if (!signature)
                return std::nullopt;
        } else {
            reader.skip(wire);
        }
    }
    if (reader.failed())
        return std::nullopt;
    return signature;
}

}  // namespace brisane
