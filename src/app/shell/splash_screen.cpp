/*
 * Builds a frameless, always-on-top 400×150 splash with a centred label above a progress bar.
 * update_progress writes a fraction onto the bar's integer range of 0 to 1000, and progress reads
 * it back.
 */
#include "shell/splash_screen.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "shell/base_app.h"

namespace tobrask {

SplashScreen::SplashScreen(QWidget* owner, const QString& text)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("splashScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("splashLabel"));
    label_->setAlignment(Qt::AlignCenter);
    QFont font = label_->font();
    font.setPointSize(13);
    label_->setFont(font);
    layout->addSpacing(10);
    layout->addWidget(label_, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("splashProgress"));
    // The bar works in thousandths, so a fraction keeps three decimals: 0.4567 becomes 456 and
    // reads back as 0.456.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedSize(300, 20);
    layout->addSpacing(10);
    layout->addWidget(bar_, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addStretch();
    center_on_screen(this, 400, 150);
    setFixedSize(400, 150);
}

void SplashScreen::update_progress(double fraction) {
    // Input is clamped first, so -0.2 shows an empty bar and 1.5 a full one; repaint() paints at
    // once instead of queuing an update.
    bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
    repaint();
}

double SplashScreen::progress() const { return bar_->value() / 1000.0; }

}  // namespace tobrask
