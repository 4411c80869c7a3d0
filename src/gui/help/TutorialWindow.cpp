/*
 * Draws the tutorial and turns clicks on the arrows into steps. Each move asks TutorialState for a
 * TutorialStep, and Apply carries it out on the slide, the arrows and the narration. The state and
 * the sound output are held by reference and must outlive the window, whose destructor still calls
 * the sound output.
 */
#include "help/TutorialWindow.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <array>

#include "platform/SoundOutput.h"
#include "qt/EmbeddedAsset.h"

namespace quorvane::help {
namespace {

// Bytes that do not decode, such as the empty array of a missing asset, give a null pixmap, and
// the label then shows nothing.
QPixmap PictureOf(const QByteArray& bytes) {
    QPixmap picture;
    picture.loadFromData(bytes);
    return picture;
}

QLabel* ArrowPicture(const QString& name, const QString& asset, QRect rect, QWidget* parent) {
    auto* arrow = new QLabel(parent);
    arrow->setObjectName(name);
    arrow->setScaledContents(true);
    arrow->setPixmap(PictureOf(gui::EmbeddedAsset(asset)));
    arrow->setGeometry(rect);
    arrow->setCursor(Qt::PointingHandCursor);
    return arrow;
}

}  // namespace

QByteArray TutorialWindow::SlidePicture(int slide) {
    static constexpr std::array<const char*, 8> kSlides = {
        "slide-0.jpg", "slide-1.png", "slide-2.jpg", "slide-3.png",
        "slide-4.jpg", "slide-5.png", "slide-6.jpg", "slide-7.jpg"};
    // Keeps a negative number from turning into a huge index in the cast below; outside 0 to 7 the
    // result is empty.
    if (slide < 0 || slide >= static_cast<int>(kSlides.size())) {
        return {};
    }
    return gui::EmbeddedAsset(QStringLiteral(":/assets/tutorial/") +
                              QString::fromLatin1(kSlides[static_cast<std::size_t>(slide)]));
}

QByteArray TutorialWindow::NarrationSound(Narration narration) {
    // The enumerator's value picks the letter: 2 gives 'c' and so narration-c.wav. The order of
    // Narration and the file names must stay in step.
    const char letter = static_cast<char>('a' + static_cast<int>(narration));
    return gui::EmbeddedAsset(
        QStringLiteral(":/assets/tutorial/narration-%1.wav").arg(QChar::fromLatin1(letter)));
}

TutorialWindow::TutorialWindow(TutorialState& state, platform::SoundOutput& sounds)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      state_(state),
      sounds_(sounds) {
    setObjectName(QStringLiteral("TutorialWindow"));
    // Closing deletes the object, so it has to be created with new and its pointer dropped after a
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("使用教程"));
    setFixedSize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 by 1080 screen this gives x = 492 and y = 245.
        move((area.width() - kWidth) / 2, (area.height() - kHeight) / 2);
    }

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("分组框1"));
    frame->setGeometry(69, 28, 793, 496);
    slidePicture_ = new QLabel(frame);
    slidePicture_->setObjectName(QStringLiteral("图片框1"));
    slidePicture_->setGeometry(9, 16, 776, 472);
    leftArrow_ =
        ArrowPicture(QStringLiteral("图片框2"), QStringLiteral(":/assets/tutorial/arrow-left.png"),
                     QRect(8, 216, 50, 50), this);
    rightArrow_ =
        ArrowPicture(QStringLiteral("图片框3"), QStringLiteral(":/assets/tutorial/arrow-right.png"),
                     QRect(872, 216, 50, 50), this);
    // A QLabel has no clicked signal, so the window watches both arrows' events in eventFilter.
    leftArrow_->installEventFilter(this);
    rightArrow_->installEventFilter(this);
    // Comes last because Apply uses the slide label and both arrows.
    StartTutorial();
}

TutorialWindow::~TutorialWindow() {
    StopTutorialSound();
}

void TutorialWindow::StartTutorial() {
    slidePicture_->setScaledContents(true);
    Apply(state_.Start());
}

void TutorialWindow::ShowNextSlide() {
    Apply(state_.Next());
}

void TutorialWindow::ShowPreviousSlide() {
    Apply(state_.Previous());
}

void TutorialWindow::StopTutorialSound() {
    // Ends every sound on the shared output, not just this window's narration.
    sounds_.StopAll();
}

// A picture or a sound that cannot be had leaves the rest of the step to run.
void TutorialWindow::Apply(const TutorialStep& step) {
    slidePicture_->setPixmap(PictureOf(SlidePicture(step.slide)));
    // An unset optional leaves the arrow as it is; a set one may still hold false, hence the
    // dereference.
    if (step.leftArrowVisible) {
        leftArrow_->setVisible(*step.leftArrowVisible);
    }
    if (step.rightArrowVisible) {
        rightArrow_->setVisible(*step.rightArrowVisible);
    }
    // A step without a narration lets the current one run on. Otherwise the old one is stopped
    // first, since Play would sound over it.
    if (step.narration) {
        sounds_.StopAll();
        sounds_.Play(NarrationSound(*step.narration));
    }
}

bool TutorialWindow::eventFilter(QObject* watched, QEvent* event) {
    // Acts on the press, not the release; other buttons and other objects go on to the base class.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == leftArrow_) {
            ShowPreviousSlide();
            return true;
        }
        if (watched == rightArrow_) {
            ShowNextSlide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Reached only when no child took the key for itself.
void TutorialWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quorvane::help
