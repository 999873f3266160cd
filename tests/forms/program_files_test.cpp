#include <gtest/gtest.h>

#include <string>

#include <QImageReader>

#include "platform/paths.h"

namespace tarnwick {
namespace {

// The pictures the build puts beside the program, as a browser will load them.
TEST(FormsProgramFiles, ThePicturesBesideTheProgramAreGifs) {
    const std::string folder = FolderOfPath(ExecutableFullName());
    const struct {
        const char* name;
        QSize size;
    } pictures[] = {
        {"logo_org.gif", {172, 40}}, {"fold_org.gif", {16, 16}}, {"file_org.gif", {16, 16}}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        QImageReader reader(QString::fromStdString(folder + picture.name));
        EXPECT_EQ(reader.format(), "gif");
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), picture.size);
    }
}

}  // namespace
}  // namespace tarnwick
