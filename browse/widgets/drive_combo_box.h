#pragma once

#include <QComboBox>
#include <QPointer>

#include "browse/drive_chooser.h"

namespace tarnwick {

class TDirectoryListBox;

// The drive chooser: the volumes that hold data, read when the window first comes up. A
// new choice opens the volume in the folder list that DirList names.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString DirList READ DirListName WRITE SetDirListName)

public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    DriveChooser& Logic();

    QString DirListName() const { return dirListName_; }
    void SetDirListName(const QString& name) { dirListName_ = name; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowEntries();
    void Chosen(int index);

    DriveChooser logic_;
    QString dirListName_;
    QPointer<TDirectoryListBox> dirList_;
    bool updating_ = false;
};

}  // namespace tarnwick
