// Check boxes: "[X]" marks an item whose bit is set; pressing toggles the bit.
#pragma once
#include "platform/tv/TCluster.h"

class TCheckBoxes : public TCluster {
public:
    using TCluster::TCluster;

    void Draw() override;
    bool Mark(int item) override;
    void Press(int item) override;
};
