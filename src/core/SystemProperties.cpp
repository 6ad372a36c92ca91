/*
 * Keeps the properties in one map behind a reader-writer lock. Every public call goes through
 * propertyTable(), which creates and seeds the map on first use, then takes the lock itself.
 */
#include "core/SystemProperties.h"

#include <mutex>
#include <shared_mutex>

extern char** environ;

namespace corvane::core {
namespace {

// The transparent comparator std::less<> lets find take a string_view without building a string.
struct PropertyTable {
  std::shared_mutex lock;
  std::map<std::string, std::string, std::less<>> entries;
};

// Splits at the first equals sign, so "a.b=x=y" gives the name a.b and the value x=y, while
// "PATH=/bin" is skipped for want of a dot. With try_emplace, an existing entry wins.
void seedInto(PropertyTable& table, char** environment) {
  if (!environment) return;
  std::unique_lock guard(table.lock);
  for (char** entry = environment; *entry; ++entry) {
    std::string_view text(*entry);
    auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = text.substr(0, eq);
    if (name.find('.') == std::string_view::npos) continue;
    table.entries.try_emplace(std::string(name), std::string(text.substr(eq + 1)));
  }
}

PropertyTable& propertyTable() {
  static PropertyTable* instance = [] {
    auto* t = new PropertyTable();  // never destroyed: readable from threads that outlive static teardown
    seedInto(*t, environ);
    return t;
  }();
  return *instance;
}

}  // namespace

std::optional<std::string> SystemProperties::get(std::string_view key) {
  PropertyTable& t = propertyTable();
  std::shared_lock guard(t.lock);
  auto it = t.entries.find(key);
  if (it == t.entries.end()) return std::nullopt;
  // Copied while the lock is held, so a later set or remove cannot affect the result.
  return it->second;
}

void SystemProperties::set(std::string_view key, std::string_view value) {
  PropertyTable& t = propertyTable();
  std::unique_lock guard(t.lock);
  t.entries.insert_or_assign(std::string(key), std::string(value));
}

void SystemProperties::remove(std::string_view key) {
  PropertyTable& t = propertyTable();
  std::unique_lock guard(t.lock);
  auto it = t.entries.find(key);
  if (it != t.entries.end()) t.entries.erase(it);
}

std::map<std::string, std::string> SystemProperties::snapshot() {
  PropertyTable& t = propertyTable();
  std::shared_lock guard(t.lock);
  return {t.entries.begin(), t.entries.end()};
}

// propertyTable() seeds from the process environment first, so those entries win over duplicates
// in the given block.
void SystemProperties::seed(char** environment) { seedInto(propertyTable(), environment); }

}  // namespace corvane::core
