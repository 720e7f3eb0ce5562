#include "Brisane/io/HeifItemStructure.h"

#include <cstdint>
#include <map>
#include <vector>

namespace brisane {

namespace {

// Big-endian reads within one box; a read past the end marks the reader as failed and
// yields 0, so a damaged box can never be read beyond its bounds.
class BoxReader {
public:
    explicit BoxReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }
    bool atEnd() const { return position_ >= bytes_.size(); }
    std::size_t remaining() const { return failed_ ? 0 : bytes_.size() - position_; }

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
    std::optional<Box> nextBox()
    {
        if (remaining() < 8)
            return std::nullopt;
        const std::size_t start = position_;
        std::uint64_t size = u32();
        std::string type = fourCC();
        if (size == 1)
            size = read(8);
        else if (size == 0)
            size = bytes_.size() - start;  // to the end of the parent
        const std::size_t header = position_ - start;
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

struct Items {
    std::optional<std::uint32_t> primary;
    std::map<std::uint32_t, std::string> types;
    std::map<std::uint32_t, std::vector<std::uint32_t>> derivedFrom;  // 'dimg' references
    std::vector<std::pair<std::uint32_t, std::uint32_t>> properties;  // ipco boxes' sizes (ispe), 0×0 for others
    std::map<std::uint32_t, std::vector<std::uint32_t>> associations; // item → 1-based property indices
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

void readItemInfo(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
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

void readReferences(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
    const bool wide = readVersion(reader) != 0;
    while (auto reference = reader.nextBox()) {
        if (reference->type != "dimg")
            continue;
        BoxReader ids(reference->body);
        std::uint32_t from = ids.itemId(wide);
        std::uint32_t count = ids.u16();
        std::vector<std::uint32_t>& inputs = items.derivedFrom[from];
        for (std::uint32_t i = 0; i < count && !ids.failed(); ++i)
            inputs.push_back(ids.itemId(wide));
        if (ids.failed()) {
            items.damaged = true;
            return;
        }
    }
    items.damaged = items.damaged || reader.failed();
}

void readPropertyContainer(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
    while (auto property = reader.nextBox()) {
        std::pair<std::uint32_t, std::uint32_t> size{0, 0};
        if (property->type == "ispe") {
            BoxReader extent(property->body);
            readVersion(extent);
            size.first = extent.u32();
            size.second = extent.u32();
            if (extent.failed())
                size = {0, 0};
        }
        items.properties.push_back(size);
    }
    items.damaged = items.damaged || reader.failed();
}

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
        for (std::uint32_t a = 0; a < count && !reader.failed(); ++a)
            indices.push_back(wideIndices ? (reader.u16() & 0x7fff) : (reader.u8() & 0x7f));
    }
    items.damaged = items.damaged || reader.failed();
}

void readMeta(std::span<const std::uint8_t> body, Items& items)
{
    BoxReader reader(body);
    readVersion(reader);
    while (auto box = reader.nextBox()) {
        if (box->type == "pitm") {
            BoxReader primary(box->body);
            std::uint32_t id = primary.itemId(readVersion(primary) != 0);
            if (!primary.failed())
                items.primary = id;
        } else if (box->type == "iinf") {
            readItemInfo(box->body, items);
        } else if (box->type == "iref") {
            readReferences(box->body, items);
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
        if (index == 0 || index > items.properties.size())
            continue;
        auto [width, height] = items.properties[index - 1];
        if (width > 0 && height > 0)
            return std::uint64_t{width} * height;
    }
    return 0;
}

}  // namespace

std::optional<HeifPrimaryItem> readHeifPrimaryItem(std::span<const std::uint8_t> file)
{
    BoxReader top(file);
    std::optional<BoxReader::Box> meta;
    while (auto box = top.nextBox())
        if (box->type == "meta") {
            meta = box;
            break;
        }
    if (!meta)
        return std::nullopt;
    Items items;
    readMeta(meta->body, items);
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
            primary.inputArea = area > UINT64_MAX - primary.inputArea ? UINT64_MAX : primary.inputArea + area;
        }
    }
    return primary;
}

}  // namespace brisane
