#pragma once

// Secrets kept in the operating system's credential store (Secret Service, Windows Credential
// Manager, macOS Keychain), never in a plain settings file.

#include <QString>
#include <chrono>

namespace tavrel {

// The DefaultPassword setting: service "Tavrel", key "DefaultPassword". Empty when it is not
// set, when no store is there, or when the store does not answer within the timeout.
QString readDefaultPassword(std::chrono::milliseconds timeout = std::chrono::seconds(2));

// Stores the setting, or removes it when the password is empty. Returns the store's error
// message, empty on success.
QString writeDefaultPassword(const QString& password);

} // namespace tavrel
