/*
 * Converts a PropertyList value to the binary property list format and back, through libplist's
 * node tree. Writing builds the nodes depth first and has the library serialise the tree; reading
 * parses the bytes into a tree and copies it into values. Both directions are all or nothing: one
 * value that cannot be converted makes each level above it return empty, so no partial list
 * reaches the caller. Calls share no state, and the tree made in a call is freed in that call, on
 * failure too.
 */
#include <Platform/PropertyList.h>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace Platform {

namespace {

// libplist's nodes are owned by their root; the root is freed here.
struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// What libplist hands back in malloc'd memory.
struct MallocDeleter {
    void operator()(char* text) const { std::free(text); }
};
using MallocText = std::unique_ptr<char, MallocDeleter>;

// Deeper nesting than any user info needs is refused rather than recursed into.
constexpr int kMaxDepth = 256;

// Declared ahead because containers and their items call each other; the depth counts the
// containers around the value, 0 for the root.
plist_t makeNode(const PropertyList& value, int depth);

plist_t makeDateNode(Date date)
{
    // The format's date field is 32-bit seconds plus microseconds in this
    // library's interface; a date outside that range cannot be written.
    const double whole = std::floor(date.secondsSinceReferenceDate);
    // The range is checked before the casts below, since converting NaN, an infinity or an
    // out-of-range double to a 32-bit integer is undefined.
    if (!std::isfinite(whole) || whole < std::numeric_limits<std::int32_t>::min()
        || whole > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    // Taking the floor keeps the microseconds from being negative: -1.25 becomes -2 seconds and
    // 750000 microseconds, which readNode adds up to -1.25 again.
    const auto micros = static_cast<std::int32_t>(std::llround((date.secondsSinceReferenceDate - whole) * 1e6));
    return plist_new_date(static_cast<std::int32_t>(whole), micros);
}

plist_t makeContainerNode(const PropertyList& value, int depth)
{
    if (const auto* array = value.get<PropertyListArray>()) {
        Node node(plist_new_array());
        for (const auto& item : *array) {
            plist_t child = makeNode(item, depth + 1);
            // The container is still owned here, so returning early frees it with the items
            // appended so far.
            if (!child)
                return nullptr;
            // Appending hands the child to the container, which is why it is held as a bare
            // pointer until then.
            plist_array_append_item(node.get(), child);
        }
        return node.release();
    }
    // What makeNode did not match arrives here, so a value that is not an array must be a
    // dictionary; std::get throws otherwise.
    const auto& dictionary = std::get<PropertyListDictionary>(value.value());
    Node node(plist_new_dict());
    for (const auto& [key, item] : dictionary) {
        plist_t child = makeNode(item, depth + 1);
        if (!child)
            return nullptr;
        plist_dict_set_item(node.get(), key.c_str(), child);
    }
    return node.release();
}

plist_t makeNode(const PropertyList& value, int depth)
{
    // The root is depth 0, so a scalar inside 256 nested containers is still written, and one
    // level more fails the whole write.
    if (depth > kMaxDepth)
        return nullptr;
    if (const auto* text = value.get<std::string>())
        return plist_new_string(text->c_str());
    // The library takes integers as unsigned: the signed value's bits go in
    // and come back out unchanged.
    if (const auto* integer = value.get<std::int64_t>())
        return plist_new_uint(static_cast<std::uint64_t>(*integer));
    if (const auto* real = value.get<double>())
        return plist_new_real(*real);
    if (const auto* boolean = value.get<bool>())
        return plist_new_bool(*boolean ? 1 : 0);
    if (const auto* date = value.get<Date>())
        return makeDateNode(*date);
    if (const auto* bytes = value.get<QByteArray>())
        return plist_new_data(bytes->constData(), static_cast<std::uint64_t>(bytes->size()));
    return makeContainerNode(value, depth);
}

std::optional<PropertyList> readNode(plist_t node, int depth);

std::optional<PropertyList> readContainer(plist_t node, int depth)
{
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        PropertyListArray array;
        const std::uint32_t size = plist_array_get_size(node);
        array.reserve(size);
        for (std::uint32_t index = 0; index < size; ++index) {
            auto item = readNode(plist_array_get_item(node, index), depth + 1);
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return PropertyList(std::move(array));
    }
    PropertyListDictionary dictionary;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    // The iterator is allocated apart from the tree, so it has its own owner, which also covers
    // the early return below.
    const std::unique_ptr<void, void (*)(void*)> iteratorOwner(iterator, std::free);
    while (true) {
        char* rawKey = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, iterator, &rawKey, &child);
        // The key is a copy made for the caller; it is owned before the end check so that each way
        // out of the loop body frees it.
        MallocText key(rawKey);
        if (!child)
            break;
        auto item = readNode(child, depth + 1);
        if (!item || !key)
            return std::nullopt;
        dictionary.insert_or_assign(std::string(key.get()), std::move(*item));
    }
    return PropertyList(std::move(dictionary));
}

std::optional<PropertyList> readNode(plist_t node, int depth)
{
    // The null check also serves readBinaryPropertyList: bytes the library could not parse leave
    // no root, and the read ends here.
    if (!node || depth > kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* raw = nullptr;
        plist_get_string_val(node, &raw);
        MallocText text(raw);
        return PropertyList(std::string(text ? text.get() : ""));
    }
    case PLIST_UINT: {
        std::uint64_t integer = 0;
        plist_get_uint_val(node, &integer);
        // Undoes the cast in makeNode: -1 was stored as 18446744073709551615 and is -1 again here.
        return PropertyList(static_cast<std::int64_t>(integer));
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        return PropertyList(real);
    }
    case PLIST_BOOLEAN: {
        std::uint8_t boolean = 0;
        plist_get_bool_val(node, &boolean);
        return PropertyList(boolean != 0);
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        return PropertyList(Date { static_cast<double>(seconds) + static_cast<double>(micros) / 1e6 });
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        MallocText data(raw);
        if (length > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
            return std::nullopt;
        return PropertyList(QByteArray(data.get(), static_cast<qsizetype>(length)));
    }
    case PLIST_ARRAY:
    case PLIST_DICT:
        return readContainer(node, depth);
    // A node of another type, such as a UID, has no PropertyList form here, so it fails the whole
    // read.
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QByteArray> writeBinaryPropertyList(const PropertyList& value)
{
    Node root(makeNode(value, 0));
    if (!root)
        return std::nullopt;
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &raw, &length);
    if (!raw)
        return std::nullopt;
    QByteArray bytes(raw, static_cast<qsizetype>(length));
    plist_to_bin_free(raw);
    return bytes;
}

std::optional<PropertyList> readBinaryPropertyList(const QByteArray& bytes)
{
    // The library reads only binary lists that start with their magic; other
    // bytes are answered here without handing them to it.
    if (bytes.size() < 8 || !bytes.startsWith("bplist00")
        || bytes.size() > static_cast<qsizetype>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_bin(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), &raw);
    Node root(raw);
    return readNode(root.get(), 0);
}

} // namespace Platform
