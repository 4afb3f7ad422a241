#pragma once
// The one picture of each storm product, shared by every pane that names a product (the
// catalog's storm-tracking branch, the layer list, the download queue, the summary lists and
// the detail pane): a coloured tile with the product's letter. Each letter means one product
// everywhere: W warnings, A watches (the letter warnings bulletins use for a watch), S storm
// attributes, M mesoscale discussions, C convective outlooks, O surface observations,
// R storm reports, P position tracking.
#include <QIcon>
#include <QString>

namespace NBRClient {

// The tile under a product's image key ("Warning", "Watch", "SA", "MD", "Outlook", "Obs",
// "Reports", "PosTrack"); an empty icon for any other key.
QIcon ProductIcon(const QString& imageKey);

// The letter on the product's tile; empty for any other key.
QString ProductLetter(const QString& imageKey);

}  // namespace NBRClient
