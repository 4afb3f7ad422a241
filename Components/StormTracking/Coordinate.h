#pragma once
// One vertex of an area outline, in decimal degrees.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "Error.h"

namespace NBRSTManager {

struct Coordinate {
  double Longitude = 0;  // east positive
  double Latitude = 0;   // north positive
};

// An outline: vertices in feed order, held without keys. The vertices are stored by value
// (a feed of thousands of areas would otherwise hold one shared object per vertex), the
// first twelve inside the list itself, so a warning's polygon needs no allocation; a vertex
// handed out reads like a pointer to it, `Item(1)->Latitude`, and stays valid while the list
// is neither changed nor gone.
class CoordinateList {
 public:
  CoordinateList() = default;
  CoordinateList(const CoordinateList& other) { CopyFrom(other); }
  CoordinateList(CoordinateList&& other) noexcept { TakeFrom(other); }
  CoordinateList& operator=(const CoordinateList& other) {
    if (this != &other) {
      size_ = 0;
      CopyFrom(other);
    }
    return *this;
  }
  CoordinateList& operator=(CoordinateList&& other) noexcept {
    if (this != &other) {
      heap_.reset();
      data_ = inline_;
      capacity_ = kInline;
      TakeFrom(other);
    }
    return *this;
  }

  class Vertex {
   public:
    Vertex() = default;
    explicit Vertex(const Coordinate* vertex) : vertex_(vertex) {}
    const Coordinate* operator->() const { return vertex_; }
    const Coordinate& operator*() const { return *vertex_; }
    const Coordinate* get() const { return vertex_; }
    explicit operator bool() const { return vertex_ != nullptr; }

   private:
    const Coordinate* vertex_ = nullptr;
  };

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Vertex;
    using difference_type = std::ptrdiff_t;
    using pointer = const Coordinate*;
    using reference = Vertex;
    const_iterator() = default;
    explicit const_iterator(const Coordinate* at) : at_(at) {}
    Vertex operator*() const { return Vertex(at_); }
    const Coordinate* operator->() const { return at_; }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { auto copy = *this; ++at_; return copy; }
    bool operator==(const const_iterator&) const = default;

   private:
    const Coordinate* at_ = nullptr;
  };

  // Appends a copy of the vertex.
  void Add(const Coordinate& vertex) {
    if (size_ == capacity_) Grow(static_cast<size_t>(capacity_) * 2);
    data_[size_++] = vertex;
  }
  // A vertex made elsewhere: the list keeps a copy. Nothing is error 91.
  void Add(const std::shared_ptr<Coordinate>& vertex) {
    if (!vertex) Platform::Raise(Platform::ObjectNotSet, "Collection", "Object variable not set");
    Add(*vertex);
  }

  // By 1-based position: error 9 outside 1..Count.
  template <std::integral Position>
  Vertex Item(Position position) const { return Vertex(&data_[Checked(static_cast<std::int64_t>(position))]); }

  std::int32_t Count() const { return static_cast<std::int32_t>(size_); }
  bool Empty() const { return size_ == 0; }
  template <std::integral Position>
  void Remove(Position position) {
    const size_t at = Checked(static_cast<std::int64_t>(position));
    std::copy(data_ + at + 1, data_ + size_, data_ + at);
    --size_;
  }
  void Clear() { size_ = 0; }
  void Reserve(size_t count) {
    if (count > capacity_) Grow(count);
  }

  const_iterator begin() const { return const_iterator(data_); }
  const_iterator end() const { return const_iterator(data_ + size_); }

 private:
  static constexpr std::uint32_t kInline = 12;

  size_t Checked(std::int64_t position) const {
    if (position < 1 || position > static_cast<std::int64_t>(size_))
      Platform::Raise(Platform::SubscriptOutOfRange, "Collection", "Subscript out of range");
    return static_cast<size_t>(position - 1);
  }
  void Grow(size_t capacity) {
    if (capacity > UINT32_MAX) Platform::Raise(Platform::Overflow, "Collection", "Overflow");
    auto bigger = std::make_unique<Coordinate[]>(capacity);
    std::copy(data_, data_ + size_, bigger.get());
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = static_cast<std::uint32_t>(capacity);
  }
  void CopyFrom(const CoordinateList& other) {
    Reserve(other.size_);
    std::copy(other.data_, other.data_ + other.size_, data_);
    size_ = other.size_;
  }
  // Leaves `other` empty; expects this list empty with its own inline room.
  void TakeFrom(CoordinateList& other) noexcept {
    if (other.heap_) {
      heap_ = std::move(other.heap_);
      data_ = heap_.get();
      capacity_ = other.capacity_;
    } else {
      std::copy(other.data_, other.data_ + other.size_, inline_);
    }
    size_ = other.size_;
    other.data_ = other.inline_;
    other.capacity_ = kInline;
    other.size_ = 0;
  }

  Coordinate inline_[kInline];
  std::unique_ptr<Coordinate[]> heap_;
  Coordinate* data_ = inline_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
};

}  // namespace NBRSTManager
