// Queues' messages and query-notification subscriptions; see broker.h.

#include "engine/execute/broker.h"

#include <algorithm>
#include <cstdio>

#include "common/utf.h"

namespace engine {
namespace {

// The text as XML character data or an attribute's value.
std::string escapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// The notification as SQL Server writes it: XML in UTF-16LE after a byte-order mark. The sid
// is SA's, the one login.
std::string notificationBody(int64_t id, int64_t dbid, const char* type, const char* source, const char* info,
                             const std::string& message) {
  std::string xml = std::string("<qn:QueryNotification xmlns:qn=\"") + kNotificationMessageType + "\" id=\"" +
                    std::to_string(id) + "\" type=\"" + type + "\" source=\"" + source + "\" info=\"" + info +
                    "\" database_id=\"" + std::to_string(dbid) + "\" sid=\"0x01\"><qn:Message>" +
                    escapeXml(message) + "</qn:Message></qn:QueryNotification>";
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  wire::utf::appendUtf16le(xml, bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::string trimmedLower(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

std::pair<std::string, std::string> parseDeployment(const std::string& options) {
  std::pair<std::string, std::string> out;
  size_t start = 0;
  while (start <= options.size()) {
    size_t end = options.find(';', start);
    if (end == std::string::npos) end = options.size();
    std::string part = options.substr(start, end - start);
    size_t eq = part.find('=');
    if (eq != std::string::npos) {
      std::string key = trimmedLower(part.substr(0, eq));
      std::string value = part.substr(eq + 1);
      while (!value.empty() && value.front() == ' ') value.erase(value.begin());
      while (!value.empty() && value.back() == ' ') value.pop_back();
      if (key == "service") out.first = value;
      if (key == "local database") out.second = value;
    }
    start = end + 1;
  }
  return out;
}

std::string Broker::newGuid() {
  uint64_t high = random_(), low = random_();
  high = (high & ~0xF000ULL) | 0x4000ULL;  // version 4
  low = (low & ~(0xC0ULL << 56)) | (0x80ULL << 56);
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return text;
}

void Broker::post(const BrokerTarget& target, int64_t id, int64_t dbid, const char* type, const char* source,
                  const char* info, const std::string& message) {
  BrokerMessage m;
  m.queueOrder = nextOrder_++;
  m.conversationGroup = newGuid();
  m.conversationHandle = newGuid();
  m.serviceName = target.serviceName;
  m.serviceId = target.serviceId;
  m.body = notificationBody(id, dbid, type, source, info, message);
  queues_[target.queue].push_back(std::move(m));
}

void Broker::subscribe(Subscription subscription) {
  std::lock_guard lock(mutex_);
  subscription.id = nextId_++;
  subscriptions_.push_back(std::move(subscription));
  live_.store(subscriptions_.size(), std::memory_order_relaxed);
}

void Broker::refuse(const BrokerTarget& target, int64_t dbid, const std::string& message, const char* info) {
  std::lock_guard lock(mutex_);
  post(target, 0, dbid, "subscribe", "statement", info, message);
}

void Broker::committed(const std::vector<TableChange>& changes) {
  std::lock_guard lock(mutex_);
  auto fired = [&](const Subscription& s) {
    for (const TableChange& change : changes) {
      if (std::find(s.tables.begin(), s.tables.end(), change.table) == s.tables.end()) continue;
      post(s.target, s.id, s.dbid, "change", "data", change.info, s.message);
      return true;
    }
    return false;
  };
  subscriptions_.erase(std::remove_if(subscriptions_.begin(), subscriptions_.end(), fired), subscriptions_.end());
  live_.store(subscriptions_.size(), std::memory_order_relaxed);
}

void Broker::expire() {
  const auto now = std::chrono::steady_clock::now();
  auto due = [&](const Subscription& s) {
    if (s.deadline > now) return false;
    post(s.target, s.id, s.dbid, "change", "timeout", "none", s.message);
    return true;
  };
  subscriptions_.erase(std::remove_if(subscriptions_.begin(), subscriptions_.end(), due), subscriptions_.end());
  live_.store(subscriptions_.size(), std::memory_order_relaxed);
}

std::vector<BrokerMessage> Broker::take(const QueueKey& queue, size_t most) {
  std::lock_guard lock(mutex_);
  if (!subscriptions_.empty()) expire();
  std::vector<BrokerMessage> out;
  auto it = queues_.find(queue);
  if (it == queues_.end()) return out;
  while (!it->second.empty() && out.size() < most) {
    out.push_back(std::move(it->second.front()));
    it->second.pop_front();
  }
  return out;
}

void Broker::giveBack(std::vector<std::pair<QueueKey, BrokerMessage>> messages) {
  std::lock_guard lock(mutex_);
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) queues_[it->first].push_front(std::move(it->second));
}

void Broker::dropQueue(const QueueKey& queue) {
  std::lock_guard lock(mutex_);
  queues_.erase(queue);
  auto aimed = [&](const Subscription& s) { return s.target.queue == queue; };
  subscriptions_.erase(std::remove_if(subscriptions_.begin(), subscriptions_.end(), aimed), subscriptions_.end());
  live_.store(subscriptions_.size(), std::memory_order_relaxed);
}

}  // namespace engine
