#include "gui/main_window/module_form.h"

namespace vyr {

void ModuleForm::filledFrom(const QString& ip, const QString& mac) {
    ip_ = ip;
    mac_ = mac;
    kept_.reset(); // the read was answered: what it emptied is not put back
}

void ModuleForm::detach() {
    ip_.clear();
    mac_.clear();
    keptIp_.clear();
    keptMac_.clear();
}

void ModuleForm::keepBeforeRead(Texts texts) {
    if (kept_)
        return;
    kept_ = std::move(texts);
    keptIp_ = ip_;
    keptMac_ = mac_;
    // While the read is under way the emptied form holds nobody's values.
    ip_.clear();
    mac_.clear();
}

std::optional<ModuleForm::Texts> ModuleForm::takeKeptAfterSilentRead() {
    if (!kept_)
        return std::nullopt;
    std::optional<Texts> texts = std::move(kept_);
    kept_.reset();
    ip_ = keptIp_;
    mac_ = keptMac_;
    return texts;
}

QString ModuleForm::caption() const {
    return mac_.isEmpty() ? QString() : ip_ + QStringLiteral("  ") + mac_;
}

} // namespace vyr
