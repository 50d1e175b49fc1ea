// A small Service Broker for query notifications: the messages waiting on each queue and the
// subscriptions that SELECTs sent with a query-notification header made. Queues and services
// themselves are catalog objects (execute_broker.cpp); what lives here is in memory and goes
// with the instance. There are no dialogs between services, no SEND and no activation: the one
// sender is the server, which posts each notification to the queue of the service the
// subscription named.
//
// A subscription is one-shot: the first committed change of a table it reads (or its time-out)
// posts its message and ends it. Writers ask watching() before they note a change, so with no
// subscription a write costs one atomic load.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// A queue as (database id, queue object id); a table likewise.
using QueueKey = std::pair<int64_t, int64_t>;
using TableKey = std::pair<int64_t, int64_t>;

// The names RECEIVE shows of a query notification.
inline constexpr const char* kNotificationContract = "http://schemas.microsoft.com/SQL/Notifications/PostQueryNotification";
inline constexpr const char* kNotificationMessageType = "http://schemas.microsoft.com/SQL/Notifications/QueryNotification";

// One message on a queue, as RECEIVE returns it.
struct BrokerMessage {
  int64_t queueOrder = 0;
  std::string conversationGroup;   // uniqueidentifier, the engine's text form
  std::string conversationHandle;
  std::string serviceName;         // the service whose queue holds it
  int64_t serviceId = 0;
  std::string body;                // bytes: the notification's XML in UTF-16LE after a byte-order mark
};

// A change a statement made to a stored table; `info` as the notification says it ("insert",
// "update", "delete", "truncate").
struct TableChange {
  TableKey table;
  const char* info = "";
};

// Where a subscription's messages go: the service's queue.
struct BrokerTarget {
  QueueKey queue;
  std::string serviceName;
  int64_t serviceId = 0;
};

struct Subscription {
  int64_t id = 0;
  int64_t dbid = 0;  // of the query, the message's database_id
  std::vector<TableKey> tables;
  std::string message;  // the request's notification text
  BrokerTarget target;
  std::chrono::steady_clock::time_point deadline;
};

class Broker {
 public:
  // Whether any subscription waits: a change is worth noting only then.
  bool watching() const { return live_.load(std::memory_order_relaxed) != 0; }

  // Starts a subscription (its id is given here) that ends at the first committed change of
  // one of its tables or at its deadline.
  void subscribe(Subscription subscription);
  // A subscription that could not be made: the subscribe message goes out at once
  // (`info` "query" for a SELECT that cannot be notified, "invalid" for another statement).
  void refuse(const BrokerTarget& target, int64_t dbid, const std::string& message, const char* info);
  // Changes that were just committed: each subscription on one of their tables fires.
  void committed(const std::vector<TableChange>& changes);

  // Takes up to `most` messages off the front of the queue (timed-out subscriptions post first).
  std::vector<BrokerMessage> take(const QueueKey& queue, size_t most);
  // Puts messages taken in a transaction that rolled back back in front, in their order.
  void giveBack(std::vector<std::pair<QueueKey, BrokerMessage>> messages);
  // The queue is gone: its messages go with it.
  void dropQueue(const QueueKey& queue);

 private:
  // Each under mutex_.
  void post(const BrokerTarget& target, int64_t id, int64_t dbid, const char* type, const char* source,
            const char* info, const std::string& message);
  void expire();
  std::string newGuid();

  std::mutex mutex_;
  std::map<QueueKey, std::deque<BrokerMessage>> queues_;
  std::vector<Subscription> subscriptions_;
  std::atomic<size_t> live_{0};  // subscriptions_.size(), for watching()
  int64_t nextId_ = 1;
  int64_t nextOrder_ = 0;
  std::mt19937_64 random_{std::random_device{}()};
};

// "service=name;local database=db" (the request's SSB deployment): the service's name and the
// database, "" for what it does not say. Keys compare blind to case and blanks around them.
std::pair<std::string, std::string> parseDeployment(const std::string& options);

}  // namespace engine
