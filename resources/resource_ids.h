/* Resource ids, shared by the resource script and the program's code. */
#pragma once

/* The icon group: the tray icon and the file's icon (the lowest id comes first in Explorer). */
#define VEYRA_ICON_RESOURCE_ID 1
