#pragma once

#include <Platform/Result.h>

#include <string>

namespace Platform {

// Error codes of the object store (Error::code within ErrorDomain::ObjectStore).
// "Not found" is its own code, distinct from every failure.
enum class ObjectStoreErrorCode : int {
    Sqlite = 1001, // the database refused or failed; the message carries SQLite's text
    Io, // a file or folder could not be made, read or written
    InvalidModel, // the model's declarations contradict each other
    UnknownKey, // a key names no property of the entity
    TypeMismatch, // a value of the wrong kind for the property or operator
    Validation, // a save was refused: missing required value, Deny rule, ...
    NotFound, // the object or row does not exist
    IncompatibleStore, // the store's version or schema does not fit the model
    Migration, // a migration step failed
    InvalidState, // the object is deleted, detached or from another context
    StoreInUse, // another process holds the store
    UnsupportedKeyPath, // a key path through a relationship ("application.name"), which fetches do not follow
    HistoryExpired, // transactions after the asked token were trimmed: read everything anew
};
constexpr ErrorDomain errorDomainOf(ObjectStoreErrorCode) { return ErrorDomain::ObjectStore; }

inline Error objectStoreError(ObjectStoreErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

} // namespace Platform
