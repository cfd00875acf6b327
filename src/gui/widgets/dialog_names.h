#pragma once

namespace vyr {

class Tfrm_Upgrade;

// Names the upgrade window's inputs for screen readers and the keyboard: its two address labels
// become the buddies of their edits, and the file edit, which has no label, is named after its group.
// Run again after every change of language.
void ShowUpgradeInputNames(Tfrm_Upgrade* upgrade);

} // namespace vyr
