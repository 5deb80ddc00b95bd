-- Ardour (headless, ardour7-lua), first run: a new session with MIDI tracks
-- holding the plugin, saved and closed. Ardour 7.3's Lua shell frees its
-- session while the audio engine still points into it, so the session is
-- loaded again by a second run (ardour_load.lua), not by this one.
-- env: PLUG_TYPE=LV2|VST3, PLUG_ID=<LV2 URI or VST3 unique id>, SESS=<new session folder>,
--      TRACKS=<number of tracks, 2 when not given>,
--      CONTROL=<index>, VALUES=<one value 0..1 per track, separated by commas> (optional),
--      BANKS=<one bank file per track, separated by commas> (optional): each is
--      copied over USER_BANK before its track's plugin is added, so that each
--      instance starts from a bank of its own
local _p = print; print = function(...) _p(...); io.stdout:flush() end
local ptype, id, sess = os.getenv("PLUG_TYPE"), os.getenv("PLUG_ID"), os.getenv("SESS")
local control = tonumber(os.getenv("CONTROL") or "0")
local function list(name)
  local items = {}
  for v in string.gmatch(os.getenv(name) or "", "[^,]+") do items[#items + 1] = v end
  return items
end
local values, banks = list("VALUES"), list("BANKS")
local function copy(from, to)
  local input = assert(io.open(from, "rb"))
  local bytes = input:read("a")
  input:close()
  local output = assert(io.open(to, "wb"))
  output:write(bytes)
  output:close()
end
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(sess, "s", 48000), "no session")
for n = 1, tonumber(os.getenv("TRACKS") or "2") do
  if banks[n] then copy(banks[n], os.getenv("USER_BANK")) end
  local tl = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true,
    ARDOUR.PluginInfo(), nil, nil, 1, "Synth" .. n, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  local p = ARDOUR.LuaAPI.new_plugin(Session, id, ARDOUR.PluginType[ptype], "")
  assert(not p:isnil(), "new_plugin failed for " .. ptype .. " " .. id)
  tl:front():add_processor_by_index(p, 0, nil, true)
  local proc = tl:front():nth_plugin(0)
  -- Let the instance be prepared (it reads the user's bank then) before the next bank goes in.
  ARDOUR.LuaAPI.usleep(300000)
  if values[n] then
    ARDOUR.LuaAPI.set_processor_param(proc, control, tonumber(values[n]))
  end
  print("set", "Synth" .. n, control, ARDOUR.LuaAPI.get_processor_param(proc, control, true))
end
Session:save_state("", false, false, false, false, false)
close_session()
