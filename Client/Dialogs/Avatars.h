#pragma once
// The 25 built-in avatars and the profile window's "Loading" and "Error" boxes. The pictures
// are drawn for this program with simple shapes on a transparent background, so they scale to
// any size; avatar n is the picture keyed "Icon" followed by n in every list that shows them.
#include <QPixmap>
#include <QString>

namespace NBRClient::Avatars {

constexpr int kCount = 25;

// Avatar `number` (0 to 24) as a square picture of `size` pixels; a null picture for any
// other number.
QPixmap Picture(int number, int size);
// "Icon0" to "Icon24", "Loading" or "Error"; a null picture for any other key.
QPixmap ByKey(const QString& key, int size);

}  // namespace NBRClient::Avatars
