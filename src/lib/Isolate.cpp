/*
 * Tracks which isolates and thread handles are live, and separately which handle the calling
 * thread entered with. One table owns both kinds of object, and its single lock also guards each
 * isolate's thread map. A handle from the host is looked up in the table by address before it is
 * followed, and the lock is held through the use.
 */
#include "lib/Isolate.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/ThreadArming.h"

struct graal_isolate {
  std::map<std::thread::id, graal_isolatethread*> threads;
};

// The owner is kept because a handle may be detached from another thread, and it is the key of the
// entry to erase.
struct graal_isolatethread {
  graal_isolate* isolate;
  std::thread::id owner;
};

namespace corvane::lib {
namespace {

// Every live isolate and thread handle; they are few, so one lock serves all.
struct AttachmentTable {
  std::mutex lock;
  std::set<graal_isolate*> isolates;
  std::set<graal_isolatethread*> threads;
};

AttachmentTable& attachments() {
  static AttachmentTable* table = new AttachmentTable();  // never destroyed: hosts may detach during exit
  return *table;
}

// Needs the table's lock held and a live isolate. A thread that attaches again gets its existing
// handle, so one detach undoes any number of attaches.
graal_isolatethread* attachLocked(AttachmentTable& table, graal_isolate* isolate) {
  const std::thread::id self = std::this_thread::get_id();
  if (auto found = isolate->threads.find(self); found != isolate->threads.end()) return found->second;
  auto* thread = new graal_isolatethread{isolate, self};
  isolate->threads.emplace(self, thread);
  table.threads.insert(thread);
  return thread;
}

// Needs the table's lock held; the handle leaves both maps before it is freed, as its fields are
// the keys.
void detachLocked(AttachmentTable& table, graal_isolatethread* thread) {
  thread->isolate->threads.erase(thread->owner);
  table.threads.erase(thread);
  delete thread;
}

thread_local graal_isolatethread* enteredThread = nullptr;

}  // namespace

int Isolates::create(graal_isolate** isolate, graal_isolatethread** thread) {
  if (!isolate || !thread) return kInvalidArgument;
  core::armThread();
  AttachmentTable& table = attachments();
  std::lock_guard guard(table.lock);
  auto* made = new graal_isolate();
  table.isolates.insert(made);
  *isolate = made;
  *thread = attachLocked(table, made);
  return 0;
}

int Isolates::attach(graal_isolate* isolate, graal_isolatethread** thread) {
  if (!thread) return kInvalidArgument;
  core::armThread();
  AttachmentTable& table = attachments();
  std::lock_guard guard(table.lock);
  if (!table.isolates.contains(isolate)) return kInvalidArgument;
  *thread = attachLocked(table, isolate);
  return 0;
}

// Never attaches: null means either an unknown isolate or a thread without a handle in it.
graal_isolatethread* Isolates::currentThread(graal_isolate* isolate) {
  AttachmentTable& table = attachments();
  std::lock_guard guard(table.lock);
  if (!table.isolates.contains(isolate)) return nullptr;
  auto found = isolate->threads.find(std::this_thread::get_id());
  return found == isolate->threads.end() ? nullptr : found->second;
}

graal_isolate* Isolates::isolateOf(graal_isolatethread* thread) {
  AttachmentTable& table = attachments();
  std::lock_guard guard(table.lock);
  return table.threads.contains(thread) ? thread->isolate : nullptr;
}

int Isolates::detach(graal_isolatethread* thread) {
  AttachmentTable& table = attachments();
  std::lock_guard guard(table.lock);
  if (!table.threads.contains(thread)) return kInvalidArgument;
  detachLocked(table, thread);
  return 0;
}

int Isolates::tearDown(graal_isolatethread* thread) {
  AttachmentTable& table = attachments();
  std::lock_guard guard(table.lock);
  if (!table.threads.contains(thread)) return kInvalidArgument;
  // Read before the loop, which frees the passed handle along with the others.
  graal_isolate* isolate = thread->isolate;
  while (!isolate->threads.empty()) detachLocked(table, isolate->threads.begin()->second);
  table.isolates.erase(isolate);
  delete isolate;
  return 0;
}

// A host may enter with a handle it attached on another thread: the entry arms this one too.
ThreadEntry::ThreadEntry(graal_isolatethread* thread) noexcept : previous_(enteredThread) {
  // Entries nest: if a callback made under handle A enters with B, current gives B until that
  // entry ends, then A again.
  enteredThread = thread;
  core::armThread();
}
ThreadEntry::~ThreadEntry() { enteredThread = previous_; }
graal_isolatethread* ThreadEntry::current() noexcept { return enteredThread; }

}  // namespace corvane::lib
