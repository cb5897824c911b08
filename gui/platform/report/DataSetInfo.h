#pragma once

// What a report asks of its program before it lays out the data rows: how many
// records the data band repeats for. One data set per report.
struct DataSetInfo
{
    int recordCount = 0;
    // Index of the page template being laid out, in the report's page list.
    int reportPage = 0;
};
