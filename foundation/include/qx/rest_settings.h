// SPDX-License-Identifier: Apache-2.0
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
  /// Such as "http://user:password@proxy.example:3128"; https too. Empty: direct. The environment is never asked.
  std::string proxyURL;
  /// Hosts that are reached directly although there is a proxy, separated by commas. A name stands for the domains
  /// below it too, "*" for every host, and an address may be a range such as "10.0.0.0/8". Empty: none.
  std::string proxyBypass = "localhost,127.0.0.1,::1";
  /// A PEM file with the certificate authorities to trust instead of the system's. It is read once, and again when it
  /// has changed. Empty: the system's, which are read once.
  std::string caFile;
  /// Empty: the name and version of libqx.
  std::string userAgent;
  /// A reply that is larger than this, once decompressed, is given up. So is one whose JSON values would take more
  /// memory than this, at 32 bytes for a value and 64 for an object or array: a text of many small values costs far
  /// more than its own length.
  std::uint64_t maxResponseBytes = std::uint64_t{64} * 1024 * 1024;
  /// A reply whose headers are larger than this in all is given up. More than the default counts as the default.
  std::uint64_t maxHeaderBytes = std::uint64_t{256} * 1024;
};
