#pragma once

#include <QPixmap>

#include "browse/file_list.h"
#include "browse/folder_list.h"
#include "platform/volumes.h"

namespace tarnwick {

// The 16 x 16 pictures of the choosers' entries, drawn once on first use.
const QPixmap& DrivePicture(VolumeKind kind);
const QPixmap& FolderPicture(FolderEntryKind kind);
const QPixmap& FileKindPicture(FilePicture kind);

}  // namespace tarnwick
