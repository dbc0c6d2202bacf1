function run_suite(varargin)
%RUN_SUITE  Run the host-language tests of the plug-in commands.
%   run_suite runs every test_*.m beside this file; run_suite('test_dataaddr')
%   runs the named ones.  Run it in the folder that holds the plug-in files
%   and their help files (or with that folder on the path).  Each test_NAME
%   returns its cases as function handles; every case runs, and a case fails
%   by raising an error.  A suite whose command has no plug-in file here
%   fails as a whole, none of its cases run: a missing file is a broken
%   install or build, never a pass.  An error at the end reports the failed
%   cases and suites.
suites = varargin;
if isempty(suites)
    listing = dir(fullfile(fileparts(mfilename('fullpath')), 'test_*.m'));
    suites = cell(1, numel(listing));
    for k = 1:numel(listing)
        [~, suites{k}] = fileparts(listing(k).name);
    end
end

failed = {};
ran = 0;
for k = 1:numel(suites)
    suite = suites{k};
    try
        cases = feval(suite);
    catch err
        fprintf('FAIL %s: %s\n', suite, err.message);
        failed{end + 1} = suite; %#ok<AGROW>
        continue
    end
    for c = 1:numel(cases)
        name = [suite '/' strrep(func2str(cases{c}), '@', '')];
        ran = ran + 1;
        try
            cases{c}();
            fprintf('ok   %s\n', name);
        catch err
            fprintf('FAIL %s: %s\n', name, err.message);
            failed{end + 1} = name; %#ok<AGROW>
        end
    end
end

fprintf('%d cases run, %d failed\n', ran, numel(failed));
if ~isempty(failed)
    error('suite:failed', 'failed: %s', strjoin(failed, ', '));
end
end
