// SPDX-License-Identifier: Apache-2.0
#include "host.h"

#include <limits>
#include <optional>

#include "structures.h"

namespace corpus {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kKeys[] = {
    "k"sv,        "sk-0123456789abcdef"sv, "  padded\r\n"sv, "two words"sv,          "a\tb"sv,     ""sv,
    " \n"sv,      "line\nbreak"sv,         "ctrl\x07"sv,     "gr\xC3\xB6\xC3\x9F"sv, "\xFF\xFE"sv, "nul\0l"sv,
    "%41&=?#+"sv, "\"quoted\""sv};
constexpr std::string_view kPaths[] = {"",          "/",        "/base", "/base/", "//",    "/a b",
                                       "/\xC3\xA4", "/p%20q/r", "?q=1",  "#f",     "/x?y#z"};
constexpr std::string_view kHosts[] = {"",
                                       "   ",
                                       "api.example",
                                       "api.example:8443/base/",
                                       "http://plain.example",
                                       "HTTP://Plain.Example/Path/",
                                       "https://api.example:99999",
                                       "http://user:secret@plain.example",
                                       "b\xC3\xBC"
                                       "cher.example",
                                       "under_score.example",
                                       "two words",
                                       "http://[::1]:8080",
                                       "ftp://files.example",
                                       "http://plain.example\r\nX-Header: 1",
                                       "http://%41.example"};
constexpr double kTemperatures[] = {
    0.0, 0.1, 0.7, 1.0, 1.5, 1.99, 2.0, 2.5, -1.0, 1e300, 0.1 + 0.2, 1e-7, std::numeric_limits<double>::quiet_NaN()};

/// Nothing for a number after the last provider. There is no default, so the compiler tells of a provider that is
/// missing.
constexpr std::optional<Format> formatOf(ZEAAssistantType type) {
  switch (type) {
    case ZEAAssistantType::GOOGLE:
      return Format::Google;
    case ZEAAssistantType::OLLAMA:
      return Format::Ollama;
    case ZEAAssistantType::ANTHROPIC:
      return Format::Anthropic;
    case ZEAAssistantType::OPENAI_v1:
    case ZEAAssistantType::DEEPSEEK:
    case ZEAAssistantType::X:
    case ZEAAssistantType::ALIBABA:
    case ZEAAssistantType::BYTEDANCE:
    case ZEAAssistantType::MOONSHOT:
      return Format::OpenAI;
  }
  return std::nullopt;
}

constexpr std::size_t countTypes() {
  std::size_t count = 0;
  while (formatOf(static_cast<ZEAAssistantType>(count))) ++count;
  return count;
}

void translate(const char* /*request*/, void* data) {
  auto& info = *static_cast<ZEACallbackLocalizationInfo*>(data);
  const std::string text = "<" + std::string(info.sourceText) + ">";
  text.copy(info.localizedText, text.size());
}

/// Mostly one that can be sent: with the others nothing is.
std::string makeKey(Source& source) { return source.isOneIn(3) ? std::string(source.pick(kKeys)) : "sk-0123456789"; }

CMVariant makeNumber(Source& source) {
  const CMVariant numbers[] = {0, 1, 4096, -5, 3.9, "12 tokens", "", CMVariant(), CMVariantList{1}};
  return source.pick(numbers);
}

CMVariant makeInstructions(Source& source) {
  if (source.isOneIn(12)) return makeText(source);
  CMVariantMap instructions;
  for (std::size_t count = source.below(4); count > 0; --count) {
    std::string name = makeName(source);
    instructions.insert_or_assign(std::move(name), source.isOneIn(8) ? CMVariant(3) : CMVariant(makeText(source)));
  }
  return instructions;
}

CMVariant makeAny(Source& source, const CMVariant& usual) { return source.isOneIn(15) ? makeNumber(source) : usual; }

}  // namespace

Provider::Provider()
    : server_({}, nullptr, [this](const std::string& request) {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }) {}

std::vector<std::string> Provider::takeRequests() {
  const std::lock_guard lock(mutex_);
  return std::move(requests_);
}

HostMemory::HostMemory(Source& source) {
  constexpr std::int32_t kRoles[] = {ZEARoleUser, ZEARoleAssistant, ZEARoleUser, ZEARoleAssistant, 7, -1};
  for (std::size_t count = source.below(30); count > 0; --count) {
    const std::int32_t role = source.pick(kRoles);
    entries_.push_back({role, makeText(source)});
  }
}

std::vector<ZEAAssistantMemoryEntry> HostMemory::obtainEntries(std::int32_t limit) const {
  const auto count = static_cast<std::ptrdiff_t>(std::min(entries_.size(), static_cast<std::size_t>(limit)));
  return {entries_.end() - count, entries_.end()};
}

Host::Host(std::size_t number, Provider& provider, Record& record)
    : source_(number),
      provider_(provider),
      record_(record),
      type_(static_cast<ZEAAssistantType>(number % countTypes())),
      format_(*formatOf(type_)),
      isProxied_(source_.isOneIn(10)),
      key_(makeKey(source_)),
      memory_(source_.isOneIn(4) ? new HostMemory(source_) : nullptr) {
  applySettings();
  ZEARegisterCallback(source_.isOneIn(5) ? translate : nullptr);
  ICSHTTPPoolCenter* const pool = source_.isOneIn(20) ? nullptr : QX::createHTTPPoolCenter();
  assistant_ = ZEACreateAssistant(type_, pool, key_, makeURL(), memory_.get());
}

Host::~Host() { ZEAFreeObject(assistant_); }

void Host::applySettings() {
  CMRestGlobalSettings settings;
  settings.userAgent = "corpus";  // the default names the version
  settings.connectTimeoutMs = settings.requestTimeoutMs = 60'000;
  if (source_.isOneIn(40)) settings.maxResponseBytes = 100 + source_.below(2000);
  if (source_.isOneIn(60)) settings.maxHeaderBytes = 20 + source_.below(100);
  if (isProxied_) {
    settings.proxyURL = "http://" + provider_.address();
    settings.proxyBypass.clear();
  }
  ZEASetHTTPSettings(settings);
}

/// Nothing but the server is ever asked: other hosts are left to the proxy that it plays, or cannot be reached.
std::string Host::makeURL() {
  if (isProxied_) return std::string(source_.pick(kHosts));
  constexpr std::string_view kNowhere[] = {"http://127.0.0.1:0", "http://", "https://", "http://127.0.0.1:99999"};
  if (source_.isOneIn(40)) return std::string(source_.pick(kNowhere));
  constexpr std::string_view kBegins[] = {"http://", " http://", "HTTP://"};
  std::string url =
      type_ == ZEAAssistantType::OLLAMA && source_.isOneIn(3) ? "http://" : std::string(source_.pick(kBegins));
  url += provider_.address();
  if (source_.isOneIn(3)) url += source_.pick(kPaths);
  return source_.isOneIn(10) ? url + " \n" : url;
}

void Host::run() {
  record_.addResult("type", std::to_string(static_cast<unsigned>(type_)));
  assistant_->updateProperties([this](IZEAProperties* properties) {
    if (!source_.isOneIn(15)) set(*properties, "model", source_.isOneIn(4) ? makeName(source_) : "m-1");
  });
  setSome(source_.below(7));
  for (std::size_t count = isProxied_ ? 1 : 1 + source_.below(4); count > 0; --count) {
    source_.isOneIn(4) ? list() : ask();
    if (source_.isOneIn(4)) setSome(1 + source_.below(3));
  }
  writeState();
}

void Host::setSome(std::size_t count) {
  assistant_->updateProperties([this, count](IZEAProperties* properties) {
    for (std::size_t i = 0; i < count; ++i) setOne(*properties);
  });
}

void Host::setOne(IZEAProperties& properties) {
  switch (source_.below(12)) {
    case 0:
      return set(properties, "api_host", makeAny(source_, makeURL()));
    case 1:
      return set(properties, "api_key", makeAny(source_, key_ = makeKey(source_)));
    case 2:
      return set(properties, "model", makeAny(source_, makeName(source_)));
    case 3:
      return set(properties, "use_temperature", makeAny(source_, 1));
    case 4:
      set(properties, "use_temperature", 1);
      [[fallthrough]];
    case 5:
      return set(properties, "temperature", makeAny(source_, source_.pick(kTemperatures)));
    case 6:
      return set(properties, "user_instructions", makeAny(source_, makeText(source_)));
    case 7:
      return set(properties, "system_instructions", makeInstructions(source_));
    case 8:
      return set(properties, "max_tokens", makeNumber(source_));
    case 9:
      return set(properties, makeName(source_).c_str(), makeNumber(source_));
    default:
      return set(properties, "db_structure", makeStructureValue(source_));
  }
}

void Host::set(IZEAProperties& properties, const char* key, const CMVariant& value) {
  record_.addResult("set", std::string(key) + (properties.setValue(key, value) ? " yes" : " no"));
}

void Host::expect(const std::string& body) {
  provider_.answerWith(isProxied_ ? refuse(source_) : frameReply(source_, body));
  const COJson json(body);
  record_.addResult("json", (json.getIsValidJson() ? "valid " : "invalid ") + json.obtainJsonString());
}

void Host::ask() {
  expect(makeChatBody(source_, format_));
  const auto [reply, failure] = assistant_->addMessage(makeText(source_));
  writeRequests();
  record_.addResult("failure", failure);
  record_.addResult("masked", qxMaskSecret(failure, key_));
  if (reply == nullptr) return;
  for (const IZEAMessageSection* section : reply->obtainSections()) {
    record_.addResult("section", std::to_string(reply->obtainRole()) + std::to_string(section->obtainSectionType()) +
                                     std::string(section->obtainSectionText()));
  }
  ZEAFreeObject(reply);
}

void Host::list() {
  expect(makeListingBody(source_, format_));
  const auto [models, failure] = assistant_->obtainAvailableModels();
  writeRequests();
  record_.addResult("failure", failure);
  for (const std::string& model : models) record_.addResult("model", model);
}

void Host::writeRequests() {
  for (const std::string& request : provider_.takeRequests()) record_.addRequest(request);
}

void Host::writeState() {
  record_.addResult("default host", assistant_->obtainDefaultHost());
  record_.addResult("endpoint", assistant_->obtainEndpointURL());
  assistant_->updateProperties([this](IZEAProperties* properties) {
    record_.addResult("max_tokens", describe(properties->obtainValue("max_tokens")));
    for (const auto& [key, type] : properties->obtainDescription()) record_.addResult(key, type);
  });
  IZEAProperties* const copy = assistant_->obtainProperties();
  for (const auto& [key, type] : copy->obtainDescription()) {
    record_.addResult(key, describe(copy->obtainValue(key)));
  }
  ZEAFreeObject(copy);
  IZEAAssistantMemory* const memory = assistant_->releaseMemory();
  for (const auto& [role, text] : memory->obtainEntries(20)) record_.addResult(std::to_string(role), text);
  record_.addResult("document", memory->obtainStructureDocument());
  ZEAFreeObject(assistant_);
  assistant_ = nullptr;
  if (memory_ == nullptr) ZEAFreeObject(memory);
}

}  // namespace corpus
