// The product page and the style pages of the four area products: warnings (pages 7 to 10),
// watches (11 to 14), mesoscale discussions (21 to 29) and convective outlooks (30 to 34).
// One group per product, made from the table of its pages and styles.
#include <memory>
#include <vector>

#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "ProductPage.h"
#include "StylePage.h"

namespace NBRClient {

namespace {

using NBRConfig::StormElementConfig;
using Style = std::shared_ptr<StormElementConfig>;

// The pages and styles of one product as data. The pointers to members say where a section and its
// styles lie in whatever configuration is current, so a spec can be made before any section is
// read.
template <typename Section>
struct ProductSpec {
  const char* prefix;
  std::shared_ptr<Section> NBRConfig::STConfig::*section;
  int productPage;
  StylePage::Switches switches;
  // The style of each array index, with its page.
  std::vector<std::pair<int, Style Section::*>> styles;
};

template <typename Section>
class StormProductPages : public ConfigPage {
 public:
  // The members are initialised in the order they are declared: product_ reads spec_, so spec_
  // must stay declared before it. The parameter has been moved from by then, which is why the body
  // uses spec_ and not spec.
  StormProductPages(ConfigForm& form, ProductSpec<Section> spec)
      : form_(form), spec_(std::move(spec)), product_(form.Frame(spec_.productPage), spec_.prefix) {
    // The position in the table becomes the index in the control names: for "STW", page 8 gets the
    // controls "STWColor(0)" and so on, page 9 those with (1). Reordering a table renames its
    // controls.
    for (std::size_t index = 0; index < spec_.styles.size(); ++index)
      styles_.push_back(std::make_unique<StylePage>(form, spec_.styles[index].first, spec_.prefix,
                                                    static_cast<int>(index), spec_.switches));
  }

  Stage LoadStage() const override { return Stage::StormTracking; }

  // Fills the product page first, then each style page from the style at the same table position;
  // every style pointer of the section must be set.
  void Load() override {
    const Section& section = Get();
    product_.Load(section.URL, section.DownloadInterval, section.LastUpdated);
    for (std::size_t index = 0; index < styles_.size(); ++index)
      styles_[index]->Load(*(section.*spec_.styles[index].second));
  }

  // Parses without writing to the section, product page first; the first value that raises ends
  // the check.
  void Check() override {
    product_.Check();
    for (const auto& style : styles_) style->Check();
  }

  // Writes straight into the live section, page by page, so a value that raises here would leave
  // the earlier pages already written. Check finds such values beforehand.
  void Save() override {
    Section& section = Get();
    product_.Save(section.URL, section.DownloadInterval);
    for (std::size_t index = 0; index < styles_.size(); ++index)
      styles_[index]->Save(*(section.*spec_.styles[index].second));
  }

 private:
  // The section is looked up at each call and not kept, so a section replaced in the configuration
  // is met at the next Load or Save. Both pointers are followed untested and must be set.
  Section& Get() const { return *(*form_.Config().STConfig.*spec_.section); }

  ConfigForm& form_;
  ProductSpec<Section> spec_;
  ProductPage product_;
  std::vector<std::unique_ptr<StylePage>> styles_;
};

// A braced list gives the compiler nothing to deduce Section from, so the callers name it.
template <typename Section>
std::unique_ptr<ConfigPage> Make(ConfigForm& form, ProductSpec<Section> spec) {
  return std::make_unique<StormProductPages<Section>>(form, std::move(spec));
}

}  // namespace

std::unique_ptr<ConfigPage> MakeWarningPages(ConfigForm& form) {
  using W = NBRConfig::WarningConfig;
  return Make<W>(form, {"STW", &NBRConfig::STConfig::WarningConfig, 7, StylePage::Switches::Warning,
                        {{8, &W::Tornado}, {9, &W::Severe}, {10, &W::FlashFlood}}});
}

std::unique_ptr<ConfigPage> MakeWatchPages(ConfigForm& form) {
  using W = NBRConfig::WatchConfig;
  return Make<W>(form, {"STWW", &NBRConfig::STConfig::WatchConfig, 11, StylePage::Switches::Effective,
                        {{12, &W::Tornado}, {13, &W::Severe}, {14, &W::FlashFlood}}});
}

std::unique_ptr<ConfigPage> MakeDiscussionPages(ConfigForm& form) {
  using M = NBRConfig::MDConfig;
  // Eight styles in page order: the index is the page less 22, so HeavySnow on page 26 has index
  // 4.
  return Make<M>(form, {"STMD",
                        &NBRConfig::STConfig::MDConfig,
                        21,
                        StylePage::Switches::Effective,
                        {{22, &M::TornadoWatch},
                         {23, &M::SevereWatch},
                         {24, &M::SeverePotential},
                         {25, &M::HeavyRain},
                         {26, &M::HeavySnow},
                         {27, &M::FreezingRain},
                         {28, &M::MixedPrecip},
                         {29, &M::Other}}});
}

std::unique_ptr<ConfigPage> MakeOutlookPages(ConfigForm& form) {
  using O = NBRConfig::OutlookConfig;
  return Make<O>(form, {"STOutlook",
                        &NBRConfig::STConfig::OutlookConfig,
                        30,
                        StylePage::Switches::Effective,
                        {{31, &O::GeneralRisk}, {32, &O::SlightRisk}, {33, &O::ModerateRisk}, {34, &O::HighRisk}}});
}

}  // namespace NBRClient
