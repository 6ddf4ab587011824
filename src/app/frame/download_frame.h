#pragma once

#include "frame/screen.h"

namespace tobrask {

// The download screen. Until the harvester arrives it holds no harvest.
class DownloadFrame : public ScreenFrame, public HarvestOwner {
    Q_OBJECT
public:
    explicit DownloadFrame(QWidget* parent) : ScreenFrame(parent) { setObjectName(QStringLiteral("downloadFrame")); }
    bool harvest_browser_open() const override { return false; }
    void stop_harvest() override {}
};

}  // namespace tobrask
