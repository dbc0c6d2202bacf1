function run_readme_block(readme, marker, placeholder, folder)
%RUN_README_BLOCK  Run, line by line and as written, the octave blocks of the
%   README marked MARKER (see readme_blocks), with the placeholder path PLACEHOLDER standing for
%   FOLDER, and print each line and what it shows.
blocks = readme_blocks(readme, marker);
for b = 1:numel(blocks)
    for k = 1:numel(blocks{b})
        line = strrep(blocks{b}{k}, placeholder, folder);
        fprintf('>> %s\n', line);
        eval(line);
    end
end
end
