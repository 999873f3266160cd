#pragma once

#include <QIcon>

#include "browse/file_list.h"
#include "browse/folder_list.h"
#include "platform/volumes.h"

namespace tarnwick {

// The pictures of the choosers' entries, designed on 16 x 16 and drawn at the size and
// scale they are shown in.
const QIcon& DrivePicture(VolumeKind kind);
const QIcon& FolderPicture(FolderEntryKind kind);
const QIcon& FileKindPicture(FilePicture kind);

}  // namespace tarnwick
