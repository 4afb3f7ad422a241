/*
 * Feeds small XML texts to CatalogStructure::FromXml and compares the result with a tree built by
 * hand, or with the number of the error raised. Bad values end in two ways: a checked text on the
 * catalog that does not convert fails the whole read, while a folder's bad number costs only that
 * field.
 */
#include <gtest/gtest.h>

#include "CatalogStructure.h"
#include "Error.h"
#include "ErrorOf.h"
#include "PrintCatalog.h"

using namespace NBRMap;

TEST(CatalogStructureTest, ReadsTheTreeAsTheCatalogPanesDo) {
  const CatalogStructure tree = CatalogStructure::FromXml(R"(<?xml version="1.0"?>
    <catalog title="Root" checked="True" version="2.0" transparency="10">
      <group title="Any name with content" checked="1" smoothing="7">
        <map title="A" checked="0" id="A"/>
        <map title="Map with content" checked="1" id="ignored"><map title="B" checked="-1" id="B"/></map>
      </group>
      <folder title="Empty" checked="0" filter="x:y"/>
      <note title="skipped"/>
      <Map title="skipped too" id="C"/>
    </catalog>)");

  CatalogNode group = CatalogNode::MakeFolder("Any name with content", true);
  group.Smoothing = 7;
  // A map element that holds another map is expected as a folder, so its own id is dropped; the
  // checked value -1 on B counts as true, like 1.
  CatalogNode holder = CatalogNode::MakeFolder("Map with content", true, {CatalogNode::MakeMap("B", true, "B")});
  group.Children = {CatalogNode::MakeMap("A", false, "A"), holder};
  CatalogNode empty = CatalogNode::MakeFolder("Empty", false);
  empty.Filter = "x:y";
  CatalogStructure expected;
  expected.Title = "Root";
  expected.Checked = true;
  expected.Transparency = 10;  // the catalog's own, as a folder's
  // The note and the capitalised Map leave no node: element names are matched by case.
  expected.Children = {group, empty};
  EXPECT_EQ(tree, expected);
}

TEST(CatalogStructureTest, TextThatDoesNotConvertIsAnError) {
  EXPECT_EQ(NumberOf([] { CatalogStructure::FromXml("not xml"); }), Platform::ObjectNotSet);
  EXPECT_EQ(NumberOf([] { CatalogStructure::FromXml(R"(<catalog checked="maybe"/>)"); }), Platform::TypeMismatch);
}

TEST(CatalogStructureTest, AFolderNumberThatDoesNotConvertIsLeftUnset) {
  // The catalog's load keeps such a folder without the value; the tree reads it the same way.
  const CatalogStructure tree = CatalogStructure::FromXml(
      R"(<catalog><folder title="F" transparency="99999" smoothing="soft" filter="0:1"><map/></folder></catalog>)");
  // Stops the test here if the folder is missing, since the lines below index Children[0].
  ASSERT_EQ(tree.Children.size(), 1u);
  EXPECT_EQ(tree.Children[0].Transparency, std::nullopt);
  EXPECT_EQ(tree.Children[0].Smoothing, std::nullopt);
  EXPECT_EQ(tree.Children[0].Filter, "0:1");
}
