/*
 * Walks the box tree of a HEIF file held in memory and judges whether the coded pictures behind
 * its primary image can fill it. The entry point at the end finds the first top-level 'meta' box,
 * and readMeta hands its children to small readers that fill one Items record. Judging starts once
 * that record is complete, so the children may come in whatever order. Damage found in the box
 * structure is gathered in Items::damaged and ends the reading with nothing, while a sound
 * structure whose pictures fall short gives a result that carries a reason.
 */
#include "Brisane/io/HeifItemStructure.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Brisane/io/HevcParameterSets.h"

namespace brisane {

namespace {

// Big-endian reads within one box; a read past the end marks the reader as failed and
// yields 0, so a damaged box can never be read beyond its bounds.
class BoxReader {
public:
    explicit BoxReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Failure is never reset, so a caller can read several fields in a row and ask once at the
    // end.
    bool failed() const { return failed_; }
    bool atEnd() const { return position_ >= bytes_.size(); }
    // A failed reader has nothing left, which also ends a walk with nextBox().
    std::size_t remaining() const { return failed_ ? 0 : bytes_.size() - position_; }

    // A count of 0 consumes nothing and yields 0; the item locations rely on this for fields they
    // declare absent. The bytes 0x01 0x02 read as two give 0x0102, or 258.
    std::uint64_t read(int byteCount)
    {
        if (failed_ || remaining() < static_cast<std::size_t>(byteCount)) {
            failed_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < byteCount; ++i)
            value = (value << 8) | bytes_[position_++];
        return value;
    }
    std::uint32_t u8() { return static_cast<std::uint32_t>(read(1)); }
    std::uint32_t u16() { return static_cast<std::uint32_t>(read(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(read(4)); }
    std::uint32_t itemId(bool wide) { return wide ? u32() : u16(); }

    std::string fourCC()
    {
        std::string code;
        for (int i = 0; i < 4; ++i)
            code.push_back(static_cast<char>(u8()));
        return code;
    }

    // The next child box: its type and its body. Nothing when no whole box is left.
    struct Box {
        std::string type;
        std::span<const std::uint8_t> body;
    };
    // Steps over the whole box before handing it out, so the caller can read the body with a
    // reader of its own, or ignore it, without disturbing the walk over the siblings. A plain end
    // and a malformed box both give nothing, and failed() tells them apart. Fewer than 8 bytes
    // left over count as an end, not as damage.
    std::optional<Box> nextBox()
    {
        if (remaining() < 8)
            return std::nullopt;
        const std::size_t start = position_;
        std::uint64_t size = u32();
        std::string type = fourCC();
        // A 32-bit size of 1 means that a 64-bit size follows the type, so the header is 16 bytes
        // long instead of 8.
        if (size == 1)
            size = read(8);
        else if (size == 0)
            size = bytes_.size() - start;  // to the end of the parent
        const std::size_t header = position_ - start;
        // The size includes the header: a box of size 24 with an 8-byte header has a 16-byte body.
        // A smaller size than the header would make the body's length wrap around. The size is
        // compared with the bytes left from the start, not added to the position, so a huge 64-bit
        // value cannot overflow.
        if (failed_ || size < header || size > bytes_.size() - start) {
            failed_ = true;
            return std::nullopt;
        }
        position_ = start + static_cast<std::size_t>(size);
        return Box{std::move(type), bytes_.subspan(start + header, static_cast<std::size_t>(size) - header)};
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// Where an item's data is: extents of the file (construction method 0) or of the 'idat' box (1).
struct ItemLocation {
    std::uint32_t method = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;  // offset (base added) and length
};

// What a property box says that the checks here read: an image's size ('ispe'), the sequence
// parameters of its HEVC configuration ('hvcC'), the type of an auxiliary image ('auxC').
struct Property {
    // A width of 0 stands for no stated size, and the checks below pass over it.
    std::pair<std::uint32_t, std::uint32_t> size{0, 0};
    bool configuration = false;
    std::optional<HevcSequenceParameters> sequence;
    std::string auxiliaryType;
};

// Everything gathered from the 'meta' box, keyed by item id, before any of it is judged. Ids are
// looked up with find, since an item may be missing from each of these maps. The itemData span
// views the caller's bytes, which must outlive this record.
struct Items {
    std::optional<std::uint32_t> primary;
    std::map<std::uint32_t, std::string> types;
    std::map<std::uint32_t, std::vector<std::uint32_t>> derivedFrom;  // 'dimg' references
    std::map<std::uint32_t, std::vector<std::uint32_t>> auxiliaryOf;  // 'auxl' references
    std::vector<Property> properties;                                 // in 'ipco' order
    std::map<std::uint32_t, std::vector<std::uint32_t>> associations; // item → 1-based property indices
    std::map<std::uint32_t, ItemLocation> locations;
    std::span<const std::uint8_t> itemData;  // the 'idat' box's content
    bool damaged = false;
};

// A full box starts with its version (one byte) and flags (three bytes).
std::uint32_t readVersion(BoxReader& reader, std::uint32_t* flags = nullptr)
{
    std::uint32_t version = reader.u8();
    std::uint32_t value = static_cast<std::uint32_t>(reader.read(3));
    if (flags)
        *flags = value;
    return version;
}

// The first entry for an id stays, because emplace does not replace it. An entry too short for its
// fields marks the whole structure as damaged.
void readItemInfo(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
    // The version is read first, as part of the argument, and decides how wide the skipped count
    // is: 2 bytes in version 0, otherwise 4.
    reader.read(readVersion(reader) == 0 ? 2 : 4);  // the entry count: the boxes below say it too
    while (auto entry = reader.nextBox()) {
        if (entry->type != "infe")
            continue;
        BoxReader info(entry->body);
        std::uint32_t version = readVersion(info);
        if (version < 2)
            continue;  // no item type in these versions
        std::uint32_t id = info.itemId(version >= 3);
        info.u16();  // protection index
        std::string type = info.fourCC();
        if (info.failed()) {
            items.damaged = true;
            return;
        }
        items.types.emplace(id, std::move(type));
    }
    items.damaged = items.damaged || reader.failed();
}

// Version 0 has 16-bit item ids and later ones 32-bit ids, for the referring item and its inputs
// alike. Inputs keep their file order and repeats, as a grid may name one tile for several places;
// further references of the same type from the same item are appended.
void readReferences(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
    const bool wide = readVersion(reader) != 0;
    while (auto reference = reader.nextBox()) {
        if (reference->type != "dimg" && reference->type != "auxl")
            continue;
        BoxReader ids(reference->body);
        std::uint32_t from = ids.itemId(wide);
        std::uint32_t count = ids.u16();
        std::vector<std::uint32_t>& inputs =
            reference->type == "dimg" ? items.derivedFrom[from] : items.auxiliaryOf[from];
        for (std::uint32_t i = 0; i < count && !ids.failed(); ++i)
            inputs.push_back(ids.itemId(wide));
        if (ids.failed()) {
            items.damaged = true;
            return;
        }
    }
    items.damaged = items.damaged || reader.failed();
}

// The sequence parameters of the first SPS in an HEVC decoder configuration record (ISO/IEC
// 14496-15 8.3.3.1): arrays of NAL units after a 22-byte header.
std::optional<HevcSequenceParameters> configuredSequence(std::span<const std::uint8_t> body)
{
    // A record cut short gives nothing here but does not mark the items as damaged, so the picture
    // is then left unjudged.
    BoxReader reader(body);
    reader.read(22);
    const std::uint32_t arrays = reader.u8();
    for (std::uint32_t array = 0; array < arrays && !reader.failed(); ++array) {
        reader.u8();  // completeness and the units' type
        const std::uint32_t units = reader.u16();
        for (std::uint32_t index = 0; index < units && !reader.failed(); ++index) {
            const std::uint32_t length = reader.u16();
            std::vector<std::uint8_t> unit;
            for (std::uint32_t at = 0; at < length && !reader.failed(); ++at)
                unit.push_back(static_cast<std::uint8_t>(reader.u8()));
            // The first SPS decides: when its parameters cannot be read, later ones are not tried.
            if (!reader.failed() && hevcUnitType(unit) == hevcSequenceParameterSetType)
                return readHevcSequenceParameters(unit);
        }
    }
    return std::nullopt;
}

// Each box adds one entry, even of a type not read here, because associations name properties by
// position. Leaving out an unknown box would shift the index of each property after it.
void readPropertyContainer(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
    while (auto box = reader.nextBox()) {
        Property property;
        if (box->type == "ispe") {
            BoxReader extent(box->body);
            readVersion(extent);
            property.size.first = extent.u32();
            property.size.second = extent.u32();
            // A truncated 'ispe' may have yielded a width without a height, so both are dropped.
            if (extent.failed())
                property.size = {0, 0};
        } else if (box->type == "hvcC") {
            property.configuration = true;
            property.sequence = configuredSequence(box->body);
        } else if (box->type == "auxC" && box->body.size() > 4) {
            // The type string starts after the 4 bytes of version and flags, and ends at a zero
            // byte or at the end of the box.
            for (std::size_t at = 4; at < box->body.size() && box->body[at] != 0; ++at)
                property.auxiliaryType.push_back(static_cast<char>(box->body[at]));
        }
        items.properties.push_back(std::move(property));
    }
    items.damaged = items.damaged || reader.failed();
}

// Reads where the data of each item lies. The box declares the byte widths of its own fields, so
// these are settled before the first entry is read. A later entry for the same id replaces the
// earlier one.
void readItemLocations(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
    const std::uint32_t version = readVersion(reader);
    const std::uint32_t sizes = reader.u16();
    // Each width is four bits of the 16-bit value: 0x4440 means 4-byte offsets, lengths and base
    // offsets, and no extent index.
    const int offsetSize = static_cast<int>(sizes >> 12 & 0xF), lengthSize = static_cast<int>(sizes >> 8 & 0xF);
    const int baseOffsetSize = static_cast<int>(sizes >> 4 & 0xF);
    // Version 0 has no extent index, so its lowest four bits are not taken as a width.
    const int indexSize = version == 1 || version == 2 ? static_cast<int>(sizes & 0xF) : 0;
    auto validSize = [](int size) { return size == 0 || size == 4 || size == 8; };
    if (version > 2 || !validSize(offsetSize) || !validSize(lengthSize) || !validSize(baseOffsetSize)
        || !validSize(indexSize)) {
        items.damaged = true;
        return;
    }
    const std::uint32_t count = version < 2 ? reader.u16() : reader.u32();
    for (std::uint32_t item = 0; item < count && !reader.failed(); ++item) {
        const std::uint32_t id = reader.itemId(version == 2);
        ItemLocation location;
        if (version == 1 || version == 2)
            location.method = reader.u16() & 0xF;
        reader.u16();  // data_reference_index: the file itself
        const std::uint64_t base = reader.read(baseOffsetSize);
        const std::uint32_t extents = reader.u16();
        for (std::uint32_t extent = 0; extent < extents && !reader.failed(); ++extent) {
            // The extent index is read just to step over it; with a width of 0 this consumes
            // nothing.
            reader.read(indexSize);
            const std::uint64_t offset = reader.read(offsetSize);
            const std::uint64_t length = reader.read(lengthSize);
            location.extents.emplace_back(base + offset, length);
        }
        items.locations[id] = std::move(location);
    }
    items.damaged = items.damaged || reader.failed();
}

// Bit 0 of the flags chooses 16-bit property entries over 8-bit ones, and the version chooses the
// width of the ids. Several boxes may add to the same item, in file order.
void readPropertyAssociations(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
    std::uint32_t flags = 0;
    const bool wideIds = readVersion(reader, &flags) >= 1;
    const bool wideIndices = (flags & 1) != 0;
    std::uint32_t entries = reader.u32();
    for (std::uint32_t e = 0; e < entries && !reader.failed(); ++e) {
        std::uint32_t id = reader.itemId(wideIds);
        std::uint32_t count = reader.u8();
        std::vector<std::uint32_t>& indices = items.associations[id];
        // The top bit marks a property as essential and is not part of the index: the byte 0x83
        // names property 3.
        for (std::uint32_t a = 0; a < count && !reader.failed(); ++a)
            indices.push_back(wideIndices ? (reader.u16() & 0x7fff) : (reader.u8() & 0x7f));
    }
    items.damaged = items.damaged || reader.failed();
}

// Sorts the child boxes to their readers and skips the types it does not know. Each reader gets
// just the body of its box, so it cannot run into the next one.
void readMeta(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
    readVersion(reader);
    while (auto box = reader.nextBox()) {
        if (box->type == "pitm") {
            BoxReader primary(box->body);
            std::uint32_t id = primary.itemId(readVersion(primary) != 0);
            // A 'pitm' box too short for its id leaves the primary item unset, and without one the
            // entry point returns nothing.
            if (!primary.failed())
                items.primary = id;
        } else if (box->type == "iinf") {
            readItemInfo(box->body, items);
        } else if (box->type == "iref") {
            readReferences(box->body, items);
        } else if (box->type == "iloc") {
            readItemLocations(box->body, items);
        } else if (box->type == "idat") {
            items.itemData = box->body;
        } else if (box->type == "iprp") {
            BoxReader properties(box->body);
            while (auto child = properties.nextBox()) {
                if (child->type == "ipco")
                    readPropertyContainer(child->body, items);
                else if (child->type == "ipma")
                    readPropertyAssociations(child->body, items);
            }
            items.damaged = items.damaged || properties.failed();
        }
    }
    items.damaged = items.damaged || reader.failed();
}

// The first image extent associated with the item, as an area.
std::uint64_t extentArea(const Items& items, std::uint32_t id)
{
    auto associated = items.associations.find(id);
    if (associated == items.associations.end())
        return 0;
    for (std::uint32_t index : associated->second) {
        // Indices count from 1, and 0 means no property. Both bounds are checked because the index
        // comes straight from the file.
        if (index == 0 || index > items.properties.size())
            continue;
        auto [width, height] = items.properties[index - 1].size;
        // Widening the width first keeps the product of two 32-bit sides within 64 bits.
        if (width > 0 && height > 0)
            return std::uint64_t{width} * height;
    }
    return 0;
}

// The properties associated with an item, in the order of its associations.
std::vector<const Property*> propertiesOf(const Items& items, std::uint32_t id)
{
    // The pointers lead into items.properties, so they hold only while that vector is neither
    // changed nor destroyed.
    std::vector<const Property*> found;
    if (auto associated = items.associations.find(id); associated != items.associations.end())
        for (std::uint32_t index : associated->second)
            if (index > 0 && index <= items.properties.size())
                found.push_back(&items.properties[index - 1]);
    return found;
}

// The first `limit` bytes at most of an item's data, or nothing where they cannot be read.
std::optional<std::vector<std::uint8_t>> itemBytes(std::span<const std::uint8_t> file, const Items& items,
                                                   std::uint32_t id, std::size_t limit)
{
    // Gathers the extents in order into one run of bytes. Construction methods above 1, such as
    // data held in another item, are not followed.
    auto location = items.locations.find(id);
    if (location == items.locations.end() || location->second.method > 1)
        return std::nullopt;
    const std::span<const std::uint8_t> source = location->second.method == 0 ? file : items.itemData;
    std::vector<std::uint8_t> bytes;
    for (auto [offset, length] : location->second.extents) {
        // The offset is tested first, so that the subtraction after it cannot wrap around. For a
        // source of 100 bytes and an offset of 90, a length of 10 passes and 11 does not.
        if (offset > source.size() || (length != 0 && length > source.size() - offset))
            return std::nullopt;
        // A length of 0 means that the extent runs to the end of its source.
        const std::size_t end = length == 0 ? source.size() : static_cast<std::size_t>(offset + length);
        for (std::size_t at = static_cast<std::size_t>(offset); at < end && bytes.size() < limit; ++at)
            bytes.push_back(source[at]);
    }
    return bytes;
}

// An image grid's layout (ISO/IEC 23008-12 6.6.2.3): its rows and columns of tiles and its canvas.
struct GridLayout {
    std::uint32_t rows = 0, columns = 0, width = 0, height = 0;
};
std::optional<GridLayout> readGridLayout(std::span<const std::uint8_t> file, const Items& items, std::uint32_t id)
{
    // Twelve bytes hold the longest layout: version, flags, rows and columns at one byte each,
    // then two 4-byte sides. With 2-byte sides 8 are enough.
    const std::optional<std::vector<std::uint8_t>> data = itemBytes(file, items, id, 12);
    if (!data)
        return std::nullopt;
    BoxReader reader(*data);
    reader.u8();  // version
    const bool wide = (reader.u8() & 1) != 0;
    GridLayout layout;
    // The file stores one less than the count, so a byte of 1 means 2 rows, and the range is 1 to
    // 256.
    layout.rows = reader.u8() + 1;
    layout.columns = reader.u8() + 1;
    layout.width = wide ? reader.u32() : reader.u16();
    layout.height = wide ? reader.u32() : reader.u16();
    if (reader.failed())
        return std::nullopt;
    return layout;
}

// Bounds the recursion of uncoveredImage: the starting image has depth 0, and an input reached at
// depth 9 is refused.
constexpr int deepestDerivation = 8;

// Why the coded pictures an image is made of cannot fill it, or null: a coded picture whose
// sequence parameters show less than the size its item states, or a grid whose tiles, each of the
// size its item states, do not cover its canvas. Derived images are followed to their inputs,
// each item looked at once (`seen`), however many images it is an input of.
const char* uncoveredImage(std::span<const std::uint8_t> file, const Items& items, std::uint32_t id, int depth,
                           std::set<std::uint32_t>& seen)
{
    if (depth > deepestDerivation)
        return "HEIF image derived too many times over";
    // This also ends a cycle of references. An item met before gives no reason now, as its first
    // visit reports whatever is wrong with it.
    if (!seen.insert(id).second)
        return nullptr;
    auto type = items.types.find(id);
    if (type == items.types.end())
        return nullptr;  // libheif finds no image there and decodes none
    if (type->second == "hvc1") {
        std::pair<std::uint32_t, std::uint32_t> stated{0, 0};
        const HevcSequenceParameters* sequence = nullptr;
        for (const Property* property : propertiesOf(items, id)) {
            // The first property with a width states the size, and the first readable
            // configuration gives the sequence.
            if (stated.first == 0 && property->size.first > 0)
                stated = property->size;
            if (!sequence && property->sequence)
                sequence = &*property->sequence;
        }
        // With either of the two missing there is nothing to compare and the picture passes. An
        // item stating 512 × 512 over a sequence showing 512 × 504 is refused, while a picture
        // larger than its stated size is accepted.
        if (sequence && stated.first > 0
            && (static_cast<std::uint32_t>(sequence->shownWidth) < stated.first
                || static_cast<std::uint32_t>(sequence->shownHeight) < stated.second))
            return "HEIF image larger than the picture coded in it";
        return nullptr;
    }
    auto inputs = items.derivedFrom.find(id);
    const std::vector<std::uint32_t> none;
    const std::vector<std::uint32_t>& derivedFrom = inputs == items.derivedFrom.end() ? none : inputs->second;
    if (type->second == "grid") {
        const std::optional<GridLayout> layout = readGridLayout(file, items, id);
        if (!layout)
            return "unreadable HEIF grid";
        // A grid of 2 rows and 3 columns needs exactly 6 references. This also makes sure that the
        // loop below meets at least one tile.
        if (derivedFrom.size() != std::uint64_t{layout->rows} * layout->columns)
            return "HEIF grid without one tile for each place";
        std::pair<std::uint32_t, std::uint32_t> tile{0, 0};
        for (std::uint32_t input : derivedFrom) {
            std::pair<std::uint32_t, std::uint32_t> stated{0, 0};
            for (const Property* property : propertiesOf(items, input))
                if (stated.first == 0 && property->size.first > 0)
                    stated = property->size;
            // The first tile sets the size and the others must match it in both sides. The
            // coverage test below multiplies that one size, so it would mean nothing for mixed
            // tiles.
            if (stated.first == 0 || (tile.first != 0 && stated != tile))
                return "HEIF grid whose tiles are not all of one stated size";
            tile = stated;
        }
        // Two columns of 512-wide tiles reach 1024: a canvas 1000 wide is covered, one 1100 wide
        // is not. The products are taken in 64 bits so that they cannot wrap.
        if (std::uint64_t{tile.first} * layout->columns < layout->width
            || std::uint64_t{tile.second} * layout->rows < layout->height)
            return "HEIF grid whose tiles leave part of its canvas uncovered";
    }
    // Grids have passed their own test by now; other derived types, such as overlays, are judged
    // just by their inputs. The first reason found ends the search.
    for (std::uint32_t input : derivedFrom)
        if (const char* reason = uncoveredImage(file, items, input, depth + 1, seen))
            return reason;
    return nullptr;
}

// The primary image and its alpha image (an auxiliary image of the primary image's, as libheif
// tells it: by the type in its 'auxC'), as libheif decodes them.
const char* uncoveredPrimaryImage(std::span<const std::uint8_t> file, const Items& items)
{
    // Needs items.primary to be set, which the caller checks. The set is shared with the alpha
    // images below, so an item used by both is examined once. The reasons are string literals and
    // outlive the items.
    std::set<std::uint32_t> seen;
    if (const char* reason = uncoveredImage(file, items, *items.primary, 0, seen))
        return reason;
    for (const auto& [auxiliary, of] : items.auxiliaryOf) {
        if (std::find(of.begin(), of.end(), *items.primary) == of.end())
            continue;
        bool alpha = false;
        for (const Property* property : propertiesOf(items, auxiliary))
            alpha = alpha || property->auxiliaryType == "urn:mpeg:hevc:2015:auxid:1"
                || property->auxiliaryType == "urn:mpeg:avc:2015:auxid:1";
        if (alpha)
            if (const char* reason = uncoveredImage(file, items, auxiliary, 0, seen))
                return reason;
    }
    return nullptr;
}

}  // namespace

// The result owns its type string and holds no view of the file's bytes, so it may outlive them.
std::optional<HeifPrimaryItem> readHeifPrimaryItem(std::span<const std::uint8_t> file)
{
    BoxReader top(file);
    std::optional<BoxReader::Box> meta;
    // The search stops at the first 'meta' box, so what follows it at the top level, damaged or
    // not, has no effect.
    while (auto box = top.nextBox())
        if (box->type == "meta") {
            meta = box;
            break;
        }
    if (!meta)
        return std::nullopt;
    Items items;
    readMeta(meta->body, items);
    // Damage is tested before anything is looked up, because a half-read structure could make a
    // short input list look complete.
    if (items.damaged || !items.primary)
        return std::nullopt;
    auto type = items.types.find(*items.primary);
    if (type == items.types.end())
        return std::nullopt;

    HeifPrimaryItem primary;
    primary.itemType = type->second;
    if (auto inputs = items.derivedFrom.find(*items.primary); inputs != items.derivedFrom.end()) {
        primary.inputCount = static_cast<int>(inputs->second.size());
        for (std::uint32_t input : inputs->second) {
            std::uint64_t area = extentArea(items, input);
            // The sum stops at the largest 64-bit value instead of wrapping to a small one. An
            // input named twice counts twice, and one without a stated size adds 0: four 512 × 512
            // tiles give 1048576.
            primary.inputArea = area > UINT64_MAX - primary.inputArea ? UINT64_MAX : primary.inputArea + area;
        }
    }
    primary.uncovered = uncoveredPrimaryImage(file, items);
    return primary;
}

}  // namespace brisane
