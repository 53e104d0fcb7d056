// The name of a parameterised test's row: its table entry's name member, so
// that a row reads as the case it is (Display/LostDisplay…/ServerKilledAtOnce).
#pragma once

#include <gtest/gtest.h>

#include <string>

struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};
