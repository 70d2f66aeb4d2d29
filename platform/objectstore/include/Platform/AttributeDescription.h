#pragma once

#include <Platform/Result.h>
#include <Platform/Value.h>

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

class EntityDescription;

enum class AttributeType { String, Integer64, Double, Boolean, Date, Binary, URI, Transformable };

const char* attributeTypeName(AttributeType type);

// Turns the in-memory value of a transformable attribute into bytes for the
// store and back. Decoding runs on stored bytes and must treat them as
// untrusted. Without `equals`, two values are equal when their encodings are.
struct TransformableCodec {
    std::function<Result<QByteArray>(const TransformedValue&)> encode;
    std::function<Result<TransformedValue>(const QByteArray&)> decode;
    std::function<bool(const TransformedValue&, const TransformedValue&)> equals;
};

// How a Binary attribute's bytes sit in their column, when most values share
// long fixed runs of bytes (an archive's class and type names): `pack` gives
// a shorter column form or nothing (the bytes are stored as they are);
// `unpack` gives the bytes back from a packed form, or nothing for a form it
// does not know. Both see only the part after the store's own first byte
// (see RowCodec), and `unpack(pack(x)) == x` must hold for every `x` that
// `pack` accepts. A column written before the attribute had a packing reads
// as it was, unless it begins with byte 0 or 1 (which the packing escapes),
// so a model that adds one comes with a migration that writes every value
// anew.
struct ColumnPacking {
    std::function<std::optional<QByteArray>(const QByteArray&)> pack;
    std::function<std::optional<QByteArray>(QByteArrayView)> unpack;
};

// One stored attribute of an entity, declared by the model's author. The
// fields after the marker are filled in when the model is finalized.
struct AttributeDescription {
    std::string name {};
    AttributeType type { AttributeType::String };
    bool isOptional { true };
    // Given to every newly inserted object before its insertion hook runs.
    Value defaultValue {};
    // Predicates and sorts on this attribute use an index.
    bool isIndexed { false };
    // Binary only: values above the store's threshold live in files beside it.
    bool allowsExternalStorage { false };
    // Transformable only.
    std::shared_ptr<const TransformableCodec> codec {};
    // Binary only: the shorter column form of typical values.
    std::shared_ptr<const ColumnPacking> packing {};
    // String only: a text of lowercase hexadecimal digits of even length (a
    // digest) is stored as the bytes it spells, half its length; any other
    // text as text. Reads give the same text back either way.
    bool storesHexAsBytes { false };

    // -- set by ManagedObjectModel::finalize --
    const EntityDescription* entity { nullptr }; // the declaring entity
    int slot { -1 }; // index into an object's attribute values, the same in every sub-entity
    std::string column {};

    // The value as this attribute stores it (an integer given to a double
    // attribute becomes a double), or TypeMismatch. Null is always accepted;
    // the optional check happens at save.
    Result<Value> coerce(Value value) const;
    // Change tracking's notion of "the same value".
    bool valuesEqual(const Value& lhs, const Value& rhs) const;
};

} // namespace Platform
