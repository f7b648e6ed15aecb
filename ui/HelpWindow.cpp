#include "ui/HelpWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/FrequencyGraph.h"

// Outside any namespace, as the macro asks.
static void InitHelpResources() { Q_INIT_RESOURCE(help); }

namespace zelvo {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
  InitHelpResources();
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowIcon(WorkbenchIcon());
  setWindowTitle(QStringLiteral("Help"));
  resize(640, 560);

  page_ = new QTextBrowser(this);
  page_->setObjectName(QStringLiteral("helpPage"));
  page_->setOpenExternalLinks(true);
  page_->setSource(QUrl(QString::fromLatin1(kHelpPage)));

  okButton_ = new QPushButton(QStringLiteral("&OK"), this);
  okButton_->setObjectName(QStringLiteral("cmdOK"));
  okButton_->setDefault(true);
  okButton_->setAutoDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(page_, 1);
  layout->addLayout(buttons);
}

}  // namespace zelvo
