#pragma once
// The client's download queue: the maps and products to fetch again and again, held under
// their map IDs (without regard to case) in the order they were queued. The queue schedules
// nothing; it keeps the entries and announces every change.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "Event.h"
#include "Map.h"
#include "MapCollection.h"

namespace NBRDownload {

class QueueManager {
 public:
  using Pointer = std::shared_ptr<NBRMap::Map>;
  // What was given to Remove: a key or a 1-based position.
  using IndexKey = std::variant<std::int32_t, std::string>;
  using const_iterator = NBRMap::MapCollection::const_iterator;

  std::string Version() const;

  // Appends the map, under `sKey` when it is not empty, and raises OnUpdated. A key already
  // present (any case) is error 457; an empty map is error 91; neither adds nor raises.
  Pointer Add(Pointer objNewMember, std::string_view sKey = {});

  // The map under that key or at that position; no map when there is none.
  template <std::integral Position>
  Pointer Item(Position position) const {
    return entries_.Item(position);
  }
  Pointer Item(std::string_view key) const { return entries_.Item(key); }
  Pointer Item(const char* key) const { return Item(std::string_view(key)); }
  Pointer Item(const std::string& key) const { return Item(std::string_view(key)); }

  std::int32_t Count() const { return entries_.Count(); }

  // Removes the entry, then raises OnUpdated and OnRemove with what was passed. A key or
  // position that is not there is the collection's error (5 or 9) and raises nothing.
  template <std::integral Position>
  void Remove(Position position) {
    entries_.Remove(position);
    Removed(IndexKey(static_cast<std::int32_t>(position)));
  }
  void Remove(std::string_view key) {
    entries_.Remove(key);
    Removed(IndexKey(std::string(key)));
  }
  void Remove(const char* key) { Remove(std::string_view(key)); }
  void Remove(const std::string& key) { Remove(std::string_view(key)); }

  // Enumeration in queue order.
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  Platform::Event<> OnUpdated;
  Platform::Event<const IndexKey&> OnRemove;

  // Holds OnUpdated back while it lives: the changes of one batch (every map of a catalog
  // queued, or taken out) raise it once, at the end, instead of once for each of them, so
  // that a listener that rebuilds a list of the whole queue does so once. OnRemove still
  // comes for each removal. Batches may nest; the outermost one raises. A batch of no
  // queue (nullptr) holds nothing.
  class [[nodiscard]] Batch {
   public:
    explicit Batch(QueueManager* queue) : queue_(queue) {
      if (queue_) ++queue_->held_;
    }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    QueueManager* queue_;
  };

 private:
  void Updated();
  void Removed(const IndexKey& sKey);

  NBRMap::MapCollection entries_;
  int held_ = 0;         // open batches
  bool missed_ = false;  // a change while they were open
};

}  // namespace NBRDownload
