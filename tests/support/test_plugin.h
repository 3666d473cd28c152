#pragma once

#include "the_plugin/model.h"
#include "the_plugin/plugin_processor.h"
#include "the_plugin/the_params.h"

#include <memory>

namespace tlvn::test
{

/** The least product model: the generic model with the product's parameter table, rendering
    nothing. `use_xml` picks the form of the host blob. */
class TestModel : public Model
{
public:
    TestModel (PluginProcessor& processor, bool use_xml)
        : Model (processor)
        , _use_xml (use_xml)
    {
    }

    void prepare_to_play (double sample_rate) override { prepared_rate = sample_rate; }
    void stop_all_sound() override { ++stop_calls; }
    void on_tear_down() override { torn_down = true; }
    bool use_xml_to_store_data_in_host() const override { return _use_xml; }

    double prepared_rate = 0.0;
    int stop_calls = 0;
    bool torn_down = false;

private:
    const bool _use_xml;
};

/** The least product processor: the generic processor with a `TestModel`, silent. */
class TestProcessor : public PluginProcessor
{
public:
    explicit TestProcessor (bool use_xml = false)
    {
        // The catalogue holds the product's table before any host parameter is made from it.
        TheParams::add_all();
        _model = std::make_shared<TestModel> (*this, use_xml);
    }

    ~TestProcessor() override
    {
        _model->on_tear_down();
        _model.reset();
    }

    std::shared_ptr<Model> get_model() const override { return _model; }
    TestModel& model() const { return *_model; }

    juce::AudioProcessorParameter* getBypassParameter() const override { return _bypass_param.get(); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;

    int timer_calls = 0;
    void on_timer_callback() override { ++timer_calls; }

private:
    std::shared_ptr<TestModel> _model;
};

} // namespace tlvn::test
