/*
 * Shows a titled message in a dialog of fixed 300×150 size, centred over the owner's window and
 * modal for the whole application. It is shown as soon as it is built and deletes itself when
 * closed.
 */
#include "widget/modal_window.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widget/placement.h"

namespace tobrask {

ModalWindow::ModalWindow(QWidget* owner, const QString& title, const QString& message) : QDialog(owner) {
    setObjectName(QStringLiteral("modalWindow"));
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* label = new QLabel(message, this);
    label->setObjectName(QStringLiteral("modalMessage"));
    label->setWordWrap(true);
    // The message wraps within the width and sits at the top, while the stretch below takes up the
    // spare height.
    layout->addWidget(label, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch();
    place_modal(this, owner ? owner->window() : nullptr, 300, 150);
    show();
}

}  // namespace tobrask
