#ifndef VEYRA_RESOURCE_IDS_H
#define VEYRA_RESOURCE_IDS_H

/* The ids of veyra.exe's resources, read by windres for veyra.rc and by the program's code,
   so plain defines only. */

/* The icon group: the tray icon and the file's icon (the lowest id comes first in Explorer). */
#define VEYRA_ICON_RESOURCE_ID 1

#endif
