#include "shell/Unit1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QLineEdit>
#include <QToolButton>

#include <cstdlib>
#include <optional>

#include "browse/widgets/escape_marks.h"
#include "page/forms/Title.h"
#include "page/forms/page_request.h"
#include "platform/paths.h"
#include "platform/qt/desktop_opener.h"
#include "platform/qt/error_box.h"
#include "platform/qt/memo_text.h"
#include "settings/editor_setting.h"
#include "settings/launch_commands.h"
#include "shell/Splash.h"
#include "shell/accessibility.h"

namespace tarnwick {

TForm1* Form1 = nullptr;

namespace {

const char* const kBuildCaption = "Tarnwick ";
const char* const kSelectionCaption = "TARNWICK ～";

// The layouts name the Windows font; the Japanese Gothic fonts of this system stand in
// for it where installed (IPA's is the one closest in its measures).
void SubstituteWindowsFont() {
    QFont::insertSubstitutions(
        QStringLiteral("ＭＳ Ｐゴシック"),
        {QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic"),
         QStringLiteral("Noto Sans CJK JP")});
    // The splash and about box name the fixed-width Gothic.
    QFont::insertSubstitutions(
        QStringLiteral("ＭＳ ゴシック"),
        {QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic"),
         QStringLiteral("Noto Sans Mono CJK JP")});
}

// The editor dialog's file-name box completes from folder listings that load in the
// background, in a list that is a window of its own. A listing that arrives after the
// dialog closed would bring that list up over the main window, where it swallows the
// next click; so the box completes only while the dialog is up.
class CompletionWhileShown {
public:
    explicit CompletionWhileShown(QFileDialog& dialog)
        : box_(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))),
          completer_(dialog.findChild<QCompleter*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (box_ != nullptr && completer_ != nullptr) box_->setCompleter(completer_);
    }
    // Detaching hides the list and leaves the completer to the dialog, which owns it.
    ~CompletionWhileShown() {
        if (box_ != nullptr) box_->setCompleter(nullptr);
    }
    CompletionWhileShown(const CompletionWhileShown&) = delete;
    CompletionWhileShown& operator=(const CompletionWhileShown&) = delete;

private:
    QLineEdit* box_;
    QCompleter* completer_;
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    // The handlers, FormCreate's among them, reach the window through Form1.
    Form1 = this;
    SubstituteWindowsFont();
    InstallAccessibleInterfaces();
    setupUi(this);
    new EscapeHighlighter(Memo1->document());
    new EscapeHighlighter(Memo2->document());
    // A sizeable frame without a maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    CreateOpenDialog();
    MakeAccessible(*this);
    ListTitle.clear();
    FormCreate();
}

// Programs here carry no ".exe", so the one filter entry shows every file, and its type
// box reads only "HTML Editor"; a name that does not exist yet is accepted as typed.
// Qt's own dialog, so tests can drive it. The dialog lists its folder in the background
// (every file looked up and typed) as soon as it has one, which in a folder of a hundred
// thousand files would take a core while the window comes up; so it starts at the root
// and takes the start folder when it is first shown.
void TForm1::CreateOpenDialog() {
    openDialogFirstFolder_ = QDir::currentPath();
    OpenDialog1 = new QFileDialog(this, QStringLiteral("HTML Editor"), QDir::rootPath());
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setNameFilter(QStringLiteral("HTML Editor (*)"));
}

// Form1 never points at a window that is gone.
TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

std::string TForm1::FolderOfPath(const std::string& path) const {
    return tarnwick::FolderOfPath(path);
}

// The splash stands while the lists are filled and goes once the message loop runs,
// just after the main window comes up. It goes also when the filling failed.
void TForm1::FormCreate() {
    Guarded([this] {
        auto* splash = new TForm2(this);
        struct ReleaseSplash {
            TForm2* splash;
            ~ReleaseSplash() { splash->deleteLater(); }
        } release{splash};
        splash->show();
        QApplication::processEvents();
        FillListsAtCreate();
    });
}

void TForm1::FillListsAtCreate() {
    FillFolderNames(kSelectionCaption);
}

// The caption names the selected entry's folder; Memo1 gets the entries after it, which
// right after a build are exactly the subfolder names. Each entry is one shown line, so
// a folder name holding a line break on the way down cannot upset the count.
void TForm1::FillFolderNames(const char* captionPrefix) {
    TDirectoryListBox& folders = *DirectoryListBox1;
    setWindowTitle(
        QString::fromStdString(captionPrefix + folders.EntryPath(folders.SelectedIndex())));
    std::string text = folderNamesShown_.Show(folders.EntryTexts());
    text = DeleteFirstLines(text, folders.SelectedIndex() + 1);
    SetMemoLines(*Memo1, text);
}

void TForm1::DirectoryListBox1Change() {
    Guarded([this] { FillFolderNames(kBuildCaption); });
}

void TForm1::FileListBox1Change() {
    Guarded([this] {
        TDirectoryListBox& folders = *DirectoryListBox1;
        setWindowTitle(
            QString::fromStdString(kSelectionCaption + folders.EntryPath(folders.SelectedIndex())));
        SetMemoLines(*Memo2, fileNamesShown_.Show(FileListBox1->Names()));
    });
}

// EXIT ends the process at once with status 0: no question, no close of any window.
void TForm1::SpeedButton1Click() {
    Guarded([] { std::exit(0); });
}

void TForm1::SpeedButton2Click() {
    Guarded([] {
        DesktopOpener opener;
        OpenHelpPage(opener);
    });
}

// LIST作成: the title dialog, and from it the preview, run inside this call; each use
// gets a fresh dialog, which frees itself when it closes.
void TForm1::SpeedButton3Click() {
    Guarded([this] {
        // Each line that still reads as a listed name stands for that name's exact bytes;
        // a typed line stands for itself.
        const TextNameList folderNames(MemoText(*Memo1), &folderNamesShown_);
        const TextNameList fileNames(MemoText(*Memo2), &fileNamesShown_);
        const PageRequest request{ListTitle, DirectoryListBox1->CurrentFolder(), folderNames,
                                  fileNames};
        auto* titleDialog = new TForm4(request, this);
        titleDialog->exec();
    });
}

void TForm1::SpeedButton4Click() {
    Guarded([] {
        DesktopOpener opener;
        OpenPageInBrowser(opener);
    });
}

void TForm1::SpeedButton5Click() {
    Guarded([] { OpenPageInEditor(); });
}

// The about box: a fresh splash window with its OK button, modal, released after.
void TForm1::SpeedButton6Click() {
    Guarded([this] {
        auto* about = new TForm2(this);
        about->Button1->show();
        about->exec();
        about->Button1->hide();
        about->deleteLater();
    });
}

void TForm1::SpeedButton7Click() {
    Guarded([this] {
        ChooseEditor([this](const std::string& initialName) -> std::optional<std::string> {
            if (!openDialogFirstFolder_.isEmpty()) {
                OpenDialog1->setDirectory(openDialogFirstFolder_);
                openDialogFirstFolder_.clear();
                // The root it was made at is no place to go back to.
                if (auto* back = OpenDialog1->findChild<QToolButton*>("backButton"))
                    back->setEnabled(false);
            }
            if (!initialName.empty()) {
                OpenDialog1->selectFile(QFile::decodeName(initialName.c_str()));
            } else {
                // An empty setting shows an empty box and no file chosen, not the one left
                // from the last showing; the dialog offers no call that empties them.
                if (auto* box = OpenDialog1->findChild<QLineEdit*>("fileNameEdit")) box->clear();
                if (auto* files = OpenDialog1->findChild<QAbstractItemView*>("listView"))
                    files->clearSelection();
            }
            const CompletionWhileShown completion(*OpenDialog1);
            if (OpenDialog1->exec() != QDialog::Accepted) return std::nullopt;
            const QStringList chosen = OpenDialog1->selectedFiles();
            if (chosen.isEmpty()) return std::nullopt;
            return QFile::encodeName(chosen.first()).toStdString();
        });
    });
}

void TForm1::SetStatus(const QString& text) {
    Guarded([this, &text] { StatusBar1->showMessage(text); });
}

// Each button's status text is its description in the layout.
void TForm1::SpeedButton1MouseMove() {
    SetStatus(SpeedButton1->accessibleDescription());
}
void TForm1::SpeedButton3MouseMove() {
    SetStatus(SpeedButton3->accessibleDescription());
}
void TForm1::SpeedButton4MouseMove() {
    SetStatus(SpeedButton4->accessibleDescription());
}
void TForm1::SpeedButton5MouseMove() {
    SetStatus(SpeedButton5->accessibleDescription());
}
void TForm1::SpeedButton7MouseMove() {
    SetStatus(SpeedButton7->accessibleDescription());
}
void TForm1::SpeedButton2MouseMove() {
    SetStatus(SpeedButton2->accessibleDescription());
}
void TForm1::SpeedButton6MouseMove() {
    SetStatus(SpeedButton6->accessibleDescription());
}
void TForm1::Panel1MouseMove() {
    SetStatus(QString());
}

}  // namespace tarnwick
