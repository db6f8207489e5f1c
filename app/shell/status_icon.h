#pragma once

#include <QIcon>

namespace shell {

// The app's icon, drawn at the sizes trays ask for (a rounded square holding a "D" made of a
// bar and a half ring), so the program needs no image files.
QIcon StatusIcon();

}  // namespace shell
