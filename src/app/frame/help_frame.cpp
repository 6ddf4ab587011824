/*
 * Builds the help screen: a centred logo, a fixed-size read-only box holding the usage terms, and
 * two buttons stacked below. The manual button opens the configured quick-start page through the
 * prompter; the send-log button calls send_log and turns each kind of failure into its own message
 * box.
 */
#include "frame/help_frame.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/config.h"
#include "errors.h"
#include "log/log.h"
#include "log/log_upload.h"
#include "ui/prompter.h"
#include "util/images.h"

namespace tobrask {

// Returns a fixed Chinese text; the leading newline leaves a blank line above the title inside the
// box.
QString usage_terms() {
    return QStringLiteral(
        "\n软件使用协议\n\n"
        "Tobrask 是一个个人存档工具：它在你自己的电脑上保存你有权访问的知识星球话题的副本，并把它们导出为文档。\n\n"
        "1. 你只能用它保存你已加入、有权阅读的星球内容。星球内容的版权属于其作者，导出的文档仅供你个人学习和存档，"
        "请勿转载、传播或用于商业用途。\n\n"
        "2. 登录由你本人在软件打开的浏览器中完成。软件不读取、不保存你的账号密码；浏览器的登录状态保存在你的工作目录中。\n\n"
        "3. 所有数据（话题、图片、附件、日志）都只保存在你的电脑上。只有当你点击“发送日志”时，软件才会把应用日志的最后1000行发送给开发者，"
        "用于排查问题；日志中不包含数据库密码。\n\n"
        "4. 请合理设置下载间隔，避免给服务方造成负担。因使用本软件违反服务方规则而产生的后果由使用者自行承担。\n\n"
        "5. 本软件按“现状”提供，不对数据的完整性或可用性作任何保证。请定期备份你的工作目录。\n");
}

HelpFrame::HelpFrame(QWidget* parent) : ScreenFrame(parent) {
    setObjectName(QStringLiteral("helpFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("helpLogo"));
    // Scaling with the aspect ratio kept fits any logo inside 130 × 130 without stretching, and
    // the fixed label size keeps the layout steady.
    logo->setPixmap(QPixmap::fromImage(open_builtin_image("logo-trans-no-font.png"))
                        .scaled(130, 130, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setFixedSize(130, 130);
    column->addSpacing(20);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    terms_ = new QPlainTextEdit(this);
    terms_->setObjectName(QStringLiteral("termsBox"));
    terms_->setPlainText(usage_terms());
    terms_->setReadOnly(true);
    // The box has a fixed 400 × 200 size, so longer text scrolls inside it.
    terms_->setFixedSize(400, 200);
    column->addSpacing(10);
    column->addWidget(terms_, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto* manual = new QPushButton(QStringLiteral("打开入门手册"), this);
    manual->setObjectName(QStringLiteral("openManualButton"));
    auto* send = new QPushButton(QStringLiteral("发送日志"), this);
    send->setObjectName(QStringLiteral("sendLogButton"));
    // Both buttons get the same minimum width, the same centring and an 8 px gap after each.
    for (QPushButton* b : {manual, send}) {
        b->setMinimumWidth(100);
        column->addWidget(b, 0, Qt::AlignHCenter);
        column->addSpacing(8);
    }
    column->addStretch();
    connect(manual, &QPushButton::clicked, this, &HelpFrame::_on_open_manual);
    connect(send, &QPushButton::clicked, this, &HelpFrame::_on_send_log);
}

// The address comes from config, not from this screen.
void HelpFrame::_on_open_manual() { prompter().open_url(QString::fromStdString(config().quick_start_page())); }

// The handlers are tried in order: a missing log file and a failed HTTP request get their own
// messages, and only the final general case is logged before it is shown.
void HelpFrame::_on_send_log() {
    try {
        send_log();
        prompter().show_info(window(), QStringLiteral("提示"), QStringLiteral("日志发送成功"));
    } catch (const FileNotFoundError&) {
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("日志文件不存在"));
    } catch (const HttpRequestException& e) {
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("发送日志失败: ") + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        log_exception(*get_logger("frame.help_frame"), spdlog::level::err, e.what());
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("发送日志失败: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace tobrask
