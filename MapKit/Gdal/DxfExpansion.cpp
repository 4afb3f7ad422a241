#include "DxfExpansion.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "Error.h"
#include "GdalStart.h"
#include "OgrGeometry.h"

namespace MapKit {

namespace {

// Counts that stop one past the limit, so no drawing overflows them.
struct Size {
  std::uint64_t features = 0;
  std::uint64_t vertices = 0;
};

// total + part * copies, stopping at cap.
std::uint64_t AddCopies(std::uint64_t total, std::uint64_t part, std::uint64_t copies, std::uint64_t cap) {
  if (total >= cap) return cap;
  if (part != 0 && copies > (cap - total) / part) return cap;
  return total + part * copies;
}

// What one block (or the drawing itself) holds: its own features and its inserts by name.
struct Content {
  Size own;
  std::map<std::string, std::uint64_t> inserts;
};

class Expansion {
 public:
  Expansion(const std::unordered_map<std::string, Content>& blocks, const LayerLimits& limits)
      : blocks_(blocks), featureCap_(limits.MaxFeatures + 1), vertexCap_(limits.MaxVertices + 1) {}

  // The size of a content with every insert expanded. A block that inserts itself, directly
  // or through others, adds nothing at the repeat (the reader refuses such a recursion); the
  // walk keeps its own stack, so no nesting depth can exhaust the program's.
  Size Of(const Content& top) {
    Size total = top.own;
    for (const auto& [name, copies] : top.inserts) Add(total, OfBlock(name), copies);
    return total;
  }

  Size OfBlock(const std::string& root) {
    struct Frame {
      const std::string* name;
      const Content* content;
      std::map<std::string, std::uint64_t>::const_iterator next;
      Size total;
    };
    if (const auto done = sizes_.find(root); done != sizes_.end()) return done->second;
    std::vector<Frame> stack;
    const auto push = [&](const std::string& name) {
      sizes_[name] = Size{};  // also what a repeat counts while the block is under way
      const auto it = blocks_.find(name);
      if (it == blocks_.end()) return;
      stack.push_back(Frame{&it->first, &it->second, it->second.inserts.begin(), it->second.own});
    };
    push(root);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next == frame.content->inserts.end()) {
        const Size total = frame.total;
        const std::string* name = frame.name;
        stack.pop_back();
        sizes_[*name] = total;
        if (!stack.empty()) {
          Frame& parent = stack.back();
          Add(parent.total, total, std::prev(parent.next)->second);
        }
        continue;
      }
      const auto& [child, copies] = *frame.next++;
      if (const auto known = sizes_.find(child); known != sizes_.end()) {
        Add(frame.total, known->second, copies);
        continue;
      }
      push(child);  // a block the drawing does not define counts as nothing
    }
    return sizes_[root];
  }

 private:
  void Add(Size& total, const Size& part, std::uint64_t copies) const {
    total.features = AddCopies(total.features, part.features, copies, featureCap_);
    total.vertices = AddCopies(total.vertices, part.vertices, copies, vertexCap_);
  }

  const std::unordered_map<std::string, Content>& blocks_;
  std::uint64_t featureCap_;
  std::uint64_t vertexCap_;
  std::unordered_map<std::string, Size> sizes_;
};

std::string FieldText(OGRFeature& feature, int index) {
  return index >= 0 && feature.IsFieldSetAndNotNull(index) ? feature.GetFieldAsString(index) : std::string();
}

}  // namespace

void CheckDxfExpansion(const std::string& path, const LayerLimits& limits) {
  EnsureGdal();
  QuietGdalErrors quiet;
  // Inserts become points that name their block; the block definitions form a layer of their own.
  CPLConfigOptionSetter references("DXF_INLINE_BLOCKS", "FALSE", false);
  const char* drivers[] = {"DXF", nullptr};
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
  if (!ds) throw Error(BadFormat, "Cannot open \"" + path + "\" as DXF: " + LastGdalError("unreadable file") + ".");

  const auto tooLarge = [&](const std::string& what) {
    return Error(TooLarge, "\"" + path + "\" " + what + limits.RefusalEnd());
  };
  std::unordered_map<std::string, Content> blocks;
  Content drawing;
  Size read;  // as the file holds them, before any expansion
  for (auto* layer : ds->GetLayers()) {
    const bool isBlocks = std::string(layer->GetName()) == "blocks";
    const int blockField = layer->GetLayerDefn()->GetFieldIndex("Block");
    const int insertField = layer->GetLayerDefn()->GetFieldIndex("BlockName");
    for (auto& feature : *layer) {
      Content& content = isBlocks ? blocks[FieldText(*feature, blockField)] : drawing;
      const std::string inserted = FieldText(*feature, insertField);
      ++read.features;
      if (!inserted.empty()) {
        ++content.inserts[inserted];
      } else {
        const std::uint64_t vertices = VertexCount(feature->GetGeometryRef());
        content.own.features += 1;
        content.own.vertices += vertices;
        read.vertices += vertices;
      }
      if (read.features > limits.MaxFeatures || read.vertices > limits.MaxVertices)
        throw tooLarge("holds more than that even before its blocks are inserted");
    }
  }
  Expansion expansion(blocks, limits);
  const auto over = [&](const Size& s) { return s.features > limits.MaxFeatures || s.vertices > limits.MaxVertices; };
  if (over(expansion.Of(drawing))) throw tooLarge("expands its blocks to more than that");
  // A block that nothing inserts may still be drawn by a dimension or a table.
  for (const auto& [name, content] : blocks)
    if (over(expansion.OfBlock(name))) throw tooLarge("has a block \"" + name + "\" that expands to more than that");
}

}  // namespace MapKit
