// What all calls of a process have in common.
#pragma once

#include <cstdint>
#include <string>

/// Settings of the REST client, a plain record. They are read when a call begins; a change counts from the next call
/// on. Times are in milliseconds.
struct CMRestGlobalSettings {
  /// Until the connection stands, name resolution and TLS included. 0 or less: the default of 10 s.
  std::int64_t connectTimeoutMs = 10'000;
  /// For the whole call. 0 or less: without limit.
  std::int64_t requestTimeoutMs = 600'000;
  /// Such as "http://user:password@proxy.example:3128". Empty: direct. The environment is never asked.
  std::string proxyURL;
  /// A PEM file with the certificate authorities to trust instead of the system's. Empty: the system's.
  std::string caFile;
  /// Empty: the name and version of libqx.
  std::string userAgent;
  /// A reply that is larger than this, once unpacked, is given up.
  std::uint64_t maxResponseBytes = std::uint64_t{64} * 1024 * 1024;
};
