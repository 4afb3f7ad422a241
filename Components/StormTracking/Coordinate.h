#pragma once
// One vertex of an area outline, in decimal degrees.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "Error.h"

namespace NBRSTManager {

struct Coordinate {
  double Longitude = 0;  // east positive
  double Latitude = 0;   // north positive
};

// An outline: vertices in feed order, held without keys. The vertices are stored by value
// (a feed of thousands of areas would otherwise hold one shared object per vertex); a vertex
// handed out reads like a pointer to it, `Item(1)->Latitude`, and stays valid while the list
// is neither changed nor gone.
class CoordinateList {
 public:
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
  void Add(const Coordinate& vertex) { vertices_.push_back(vertex); }
  // A vertex made elsewhere: the list keeps a copy. Nothing is error 91.
  void Add(const std::shared_ptr<Coordinate>& vertex) {
    if (!vertex) Platform::Raise(Platform::ObjectNotSet, "Collection", "Object variable not set");
    Add(*vertex);
  }

  // By 1-based position: error 9 outside 1..Count.
  template <std::integral Position>
  Vertex Item(Position position) const { return Vertex(&vertices_[Checked(static_cast<std::int64_t>(position))]); }

  std::int32_t Count() const { return static_cast<std::int32_t>(vertices_.size()); }
  bool Empty() const { return vertices_.empty(); }
  template <std::integral Position>
  void Remove(Position position) {
    vertices_.erase(vertices_.begin() + static_cast<std::ptrdiff_t>(Checked(static_cast<std::int64_t>(position))));
  }
  void Clear() { vertices_.clear(); }
  void Reserve(size_t count) { vertices_.reserve(count); }

  const_iterator begin() const { return const_iterator(vertices_.data()); }
  const_iterator end() const { return const_iterator(vertices_.data() + vertices_.size()); }

 private:
  size_t Checked(std::int64_t position) const {
    if (position < 1 || position > static_cast<std::int64_t>(vertices_.size()))
      Platform::Raise(Platform::SubscriptOutOfRange, "Collection", "Subscript out of range");
    return static_cast<size_t>(position - 1);
  }

  std::vector<Coordinate> vertices_;
};

}  // namespace NBRSTManager
