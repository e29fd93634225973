#pragma once

// Secrets kept in the operating system's credential store (Secret Service, Windows Credential
// Manager, macOS Keychain), never in a plain settings file.

#include <QString>
#include <chrono>
#include <functional>

class QObject;

namespace tavrel {

// The DefaultPassword setting: service "Tavrel", key "Tavrel/DefaultPassword" (on Windows the
// Credential Manager target name). Empty when it is not set, when no store is there, or when
// the store does not answer within the timeout. One kept under the key "DefaultPassword" is
// read instead and moved to the new key.
QString readDefaultPassword(std::chrono::milliseconds timeout = std::chrono::seconds(2));

// The same without waiting for the store, a round trip to another process: answer is called
// once with what readDefaultPassword would return, from the event loop (or at once, for a store
// that fails at once), and never once context is gone. The move from the old key goes on after
// the answer.
void readDefaultPasswordLater(QObject* context, std::function<void(const QString&)> answer,
                              std::chrono::milliseconds timeout = std::chrono::seconds(2));

// Stores the setting, or removes it when the password is empty (under the old key too). Returns
// the store's error message, empty on success.
QString writeDefaultPassword(const QString& password);

} // namespace tavrel
